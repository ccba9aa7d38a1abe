#pragma once
// sycl::handler: the command group handler. Every command runs to completion inside the command
// group, on the thread that submits it; an exception that leaves a kernel becomes an asynchronous
// error of the queue.
#include <cstddef>
#include <cstring>
#include <exception>
#include <type_traits>
#include <utility>
#include <vector>

#include <sycl/access.hpp>
#include <sycl/detail/buffer_access.hpp>
#include <sycl/detail/fp_environment.hpp>
#include <sycl/detail/kernel_fault.hpp>
#include <sycl/detail/kernel_scope.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/detail/queue_impl.hpp>
#include <sycl/detail/range_launch.hpp>
#include <sycl/device.hpp>
#include <sycl/event.hpp>
#include <sycl/exception.hpp>
#include <sycl/range.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

template <int Dimensions> class nd_range;
class handler;

namespace detail {
// Defined with the nd-range kernels and the reductions.
template <int D, typename Kernel>
void launch_nd_range(handler& cgh, const nd_range<D>& r, const Kernel& k);
// Throws errc::nd_range synchronously for an nd-range the device cannot run.
template <int D>
void check_nd_range(const handler& cgh, const nd_range<D>& r);
template <typename Range, typename... Rest>
void launch_reductions(handler& cgh, const Range& r, Rest&&... rest);  // the kernel comes last

// Throws a synchronous errc::invalid error when a copy or fill is given a null pointer.
HOSTSYCL_API void check_command_pointer(const void* p, std::size_t bytes, const char* what);
// count * element, or a synchronous errc::invalid error when the byte count overflows.
HOSTSYCL_API std::size_t command_bytes(std::size_t count, std::size_t element, const char* what);
// A synchronous errc::invalid error when an accessor copy's destination is smaller than its source.
HOSTSYCL_API void check_copy_sizes(std::size_t source_bytes, std::size_t destination_bytes);
}  // namespace detail

class interop_handle {};

class handler {
 public:
  explicit handler(detail::queue_impl& q) : queue_(q) {}
  handler(const handler&) = delete;
  handler& operator=(const handler&) = delete;

  // Every command is complete when its command group ends: dependencies are always met.
  void depends_on(const event&) {}
  void depends_on(const std::vector<event>&) {}
  // The command waits its turn on the accessor's buffer.
  template <typename Accessor>
  void require(const Accessor& a) {
    if (a.detail_access()) requirements_.push_back({a.detail_access(), Accessor::detail_writes});
  }

  template <typename KernelName = void, typename Kernel>
  void single_task(const Kernel& k) {
    detail_run_kernel([&] { k(); });
  }

  template <typename KernelName = void, int D, typename... Rest>
  void parallel_for(range<D> r, Rest&&... rest) {
    static_assert(sizeof...(Rest) >= 1, "parallel_for needs a kernel");
    if constexpr (sizeof...(Rest) == 1) {
      detail_run_kernel([&] { detail::launch_range<D>(r, rest...); });
    } else {
      detail_run_kernel([&] { detail::launch_reductions(*this, r, std::forward<Rest>(rest)...); });
    }
  }

  template <typename KernelName = void, typename... Rest>
  void parallel_for(std::size_t n, Rest&&... rest) {
    parallel_for<KernelName>(range<1>(n), std::forward<Rest>(rest)...);
  }

  template <typename KernelName = void, int D, typename... Rest>
  void parallel_for(nd_range<D> r, Rest&&... rest) {
    static_assert(sizeof...(Rest) >= 1, "parallel_for needs a kernel");
    detail::check_nd_range(*this, r);
    if constexpr (sizeof...(Rest) == 1) {
      detail_run_kernel([&] { detail::launch_nd_range(*this, r, rest...); });
    } else {
      detail_run_kernel([&] { detail::launch_reductions(*this, r, std::forward<Rest>(rest)...); });
    }
  }

  template <typename F>
  void host_task(F&& f) {
    detail_run_command([&] {
      if constexpr (std::is_invocable_v<F&, interop_handle>)
        f(interop_handle{});
      else
        f();
    });
  }

  void memcpy(void* dest, const void* src, std::size_t bytes) {
    detail::check_command_pointer(dest, bytes, "memcpy destination");
    detail::check_command_pointer(src, bytes, "memcpy source");
    detail_run_command([&] {
      if (bytes) std::memmove(dest, src, bytes);
    });
  }
  void memset(void* ptr, int value, std::size_t bytes) {
    detail::check_command_pointer(ptr, bytes, "memset destination");
    detail_run_command([&] {
      if (bytes) std::memset(ptr, value, bytes);
    });
  }
  template <typename T>
  void fill(void* ptr, const T& pattern, std::size_t count) {
    const std::size_t bytes = detail::command_bytes(count, sizeof(T), "fill");
    detail::check_command_pointer(ptr, bytes, "fill destination");
    detail_run_command([&] {
      T* p = static_cast<T*>(ptr);
      for (std::size_t i = 0; i < bytes / sizeof(T); ++i) p[i] = pattern;
    });
  }
  template <typename T>
  void copy(const T* src, T* dest, std::size_t count) {
    memcpy(dest, src, detail::command_bytes(count, sizeof(T), "copy"));
  }

  // Copies between accessors and host memory.
  template <typename T, int D, access_mode M, target Tg, access::placeholder P, typename U>
  void copy(accessor<T, D, M, Tg, P> src, U* dest) {
    memcpy(dest, src.detail_ptr(), src.byte_size());
  }
  template <typename U, typename T, int D, access_mode M, target Tg, access::placeholder P>
  void copy(const U* src, accessor<T, D, M, Tg, P> dest) {
    memcpy(dest.detail_ptr(), src, dest.byte_size());
  }
  template <typename T, int D, access_mode M, target Tg, access::placeholder P, typename U, int E,
            access_mode N, target Th, access::placeholder Q>
  void copy(accessor<T, D, M, Tg, P> src, accessor<U, E, N, Th, Q> dest) {
    detail::check_copy_sizes(src.byte_size(), dest.byte_size());
    memcpy(dest.detail_ptr(), src.detail_ptr(), src.byte_size());
  }
  template <typename T, int D, access_mode M, target Tg, access::placeholder P>
  void fill(accessor<T, D, M, Tg, P> dest, const T& value) {
    fill(dest.detail_ptr(), value, dest.size());
  }

  // --- Runtime use -------------------------------------------------------------------------------
  const device& detail_device() const { return queue_.dev; }
  detail::queue_impl& detail_queue() const { return queue_; }

  // Registers a block of work-group local memory; returns its offset in the local arena.
  std::size_t detail_local_alloc(std::size_t bytes, std::size_t align) {
    if (align == 0) align = 1;
    const std::size_t offset = (local_size_ + align - 1) / align * align;
    local_size_ = offset + bytes;
    if (align > local_align_) local_align_ = align;
    return offset;
  }
  // A buffer the command reads or writes, named other than by an accessor (a reduction's).
  void detail_require(detail::buffer_access* access, bool write) { requirements_.push_back({access, write}); }
  std::size_t detail_local_size() const { return local_size_; }
  std::size_t detail_local_align() const { return local_align_; }

  // Runs one command; an exception that leaves it becomes an asynchronous error of the queue.
  // The command holds its buffers while it runs (a wait for one of the submitting thread's own
  // holds is refused synchronously).
  template <typename F>
  void detail_run_command(F&& body) {
    detail::command_holds holds(requirements_);
    try {
      body();
    } catch (...) {
      queue_.record_async(std::current_exception());
    }
  }
  // As detail_run_command, for kernels: an injected kernel fault applies first. The kernel runs in
  // the standard floating-point environment (sycl/detail/fp_environment.hpp).
  template <typename F>
  void detail_run_kernel(F&& body) {
    const detail::kernel_fault_action action = detail::take_kernel_fault();
    if (action == detail::kernel_fault_action::skip) return;
    const detail::standard_fp_scope fp;
    detail_run_command([&] {
      if (action == detail::kernel_fault_action::fail) detail::throw_kernel_fault();
      const detail::kernel_scope scope;
      body();
    });
  }

 private:
  detail::queue_impl& queue_;
  std::size_t local_size_ = 0;
  std::size_t local_align_ = 1;
  std::vector<detail::requirement> requirements_;
};

HOSTSYCL_NAMESPACE_END  // sycl
