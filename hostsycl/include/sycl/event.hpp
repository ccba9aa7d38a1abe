#pragma once
// sycl::event. Commands run to completion inside submit, so every event is complete. An event of a
// command keeps a weak link to its queue: wait_and_throw hands the queue's pending asynchronous
// errors to its handler (once the last copy of the queue is gone, they have been delivered).
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <sycl/detail/export.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

namespace detail {
struct queue_impl;
}  // namespace detail

namespace info {
enum class event_command_status { submitted, running, complete };
namespace event {
struct command_execution_status {
  using return_type = info::event_command_status;
};
}  // namespace event
}  // namespace info

class HOSTSYCL_API event {
 public:
  event() = default;
  void wait() {}
  void wait_and_throw();
  static void wait(const std::vector<event>&) {}
  static void wait_and_throw(const std::vector<event>& events) {
    for (event e : events) e.wait_and_throw();
  }
  std::vector<event> get_wait_list() const { return {}; }
  template <typename Param>
  typename Param::return_type get_info() const {
    return info::event_command_status::complete;
  }
  friend bool operator==(const event&, const event&) { return true; }
  friend bool operator!=(const event&, const event&) { return false; }

  // Runtime use: the event of a command submitted to queue q.
  explicit event(std::weak_ptr<detail::queue_impl> q) : queue_(std::move(q)) {}

 private:
  std::weak_ptr<detail::queue_impl> queue_;
};

HOSTSYCL_NAMESPACE_END  // sycl
