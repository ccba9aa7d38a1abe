#pragma once
// sycl::event. Commands run to completion inside submit, so every event is complete.
#include <cstdint>
#include <vector>

namespace sycl {

namespace info {
enum class event_command_status { submitted, running, complete };
namespace event {
struct command_execution_status {
  using return_type = info::event_command_status;
};
}  // namespace event
}  // namespace info

class event {
 public:
  event() = default;
  void wait() {}
  void wait_and_throw() {}
  static void wait(const std::vector<event>&) {}
  static void wait_and_throw(const std::vector<event>&) {}
  std::vector<event> get_wait_list() const { return {}; }
  template <typename Param>
  typename Param::return_type get_info() const {
    return info::event_command_status::complete;
  }
  friend bool operator==(const event&, const event&) { return true; }
  friend bool operator!=(const event&, const event&) { return false; }
};

}  // namespace sycl
