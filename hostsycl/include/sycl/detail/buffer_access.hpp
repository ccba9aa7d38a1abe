#pragma once
// The order of accesses to one buffer. Commands run inside submit, possibly on several threads at
// once, and host accessors live as long as the host code keeps them: a command or host accessor
// that writes holds the buffer alone, readers share it, and whoever comes later waits until
// nothing in conflict holds it. So a host accessor waits for the commands running on its buffer,
// and a command waits until the host accessors of its buffers are gone.
//
// One thread's host accessors never wait for each other. A command that would have to wait for a
// hold of its own thread (a host accessor the submitting thread keeps, or the running command of
// a host task that submits) could wait forever: it is refused with a synchronous errc::invalid.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sycl/detail/export.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

class buffer_storage;

struct access_hold {
  std::thread::id thread;
  bool write = false;
  bool host = false;  // a host accessor's (else a command's)
};

class HOSTSYCL_API buffer_access {
 public:
  // Waits until nothing in conflict with h holds the buffer, then adds h. Throws errc::invalid
  // when the conflicting hold is one of the calling thread's own (see above).
  void acquire(const access_hold& h);
  void release(const access_hold& h) noexcept;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<access_hold> holds_;
};

// A buffer a command group's accessors (or a reduction) name, and whether it is written.
struct requirement {
  buffer_access* access;
  bool write;
};

// The holds of one command on every buffer it requires, taken in address order (so that two
// commands never wait for each other) for as long as it runs.
class HOSTSYCL_API command_holds {
 public:
  explicit command_holds(std::vector<requirement>& requirements);
  command_holds(const command_holds&) = delete;
  command_holds& operator=(const command_holds&) = delete;
  ~command_holds();

 private:
  void release_taken() noexcept;

  std::vector<requirement>* taken_ = nullptr;
  std::size_t count_ = 0;
  std::thread::id thread_;
};

// A host accessor's hold, shared by its copies; keeps the buffer's storage alive.
class HOSTSYCL_API host_hold {
 public:
  host_hold(std::shared_ptr<buffer_storage> storage, bool write);
  host_hold(const host_hold&) = delete;
  host_hold& operator=(const host_hold&) = delete;
  ~host_hold();

 private:
  std::shared_ptr<buffer_storage> storage_;
  access_hold hold_;
};

HOSTSYCL_NAMESPACE_END  // sycl::detail
