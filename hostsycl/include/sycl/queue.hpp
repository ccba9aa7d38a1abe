#pragma once
// sycl::queue. Copies share one state. Command groups run synchronously inside submit; those of an
// in-order queue one at a time, so in-order semantics hold also when several threads submit.
// Destroying the last copy raises the pending asynchronous errors through the handler; no exception
// leaves the destructor. A moved-from queue throws errc::invalid when used.
#include <cstddef>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include <sycl/context.hpp>
#include <sycl/detail/export.hpp>
#include <sycl/detail/kernel_scope.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/detail/queue_impl.hpp>
#include <sycl/device.hpp>
#include <sycl/event.hpp>
#include <sycl/exception.hpp>
#include <sycl/handler.hpp>
#include <sycl/property.hpp>
#include <sycl/range.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

namespace detail {
template <typename T>
struct is_event_list : std::false_type {};
template <>
struct is_event_list<event> : std::true_type {};
template <>
struct is_event_list<std::vector<event>> : std::true_type {};
}  // namespace detail

class HOSTSYCL_API queue {
 public:
  explicit queue(const property_list& props = {});
  explicit queue(const async_handler& handler, const property_list& props = {});
  template <typename Selector,
            std::enable_if_t<std::is_invocable_r_v<int, const Selector&, const device&>, int> = 0>
  explicit queue(const Selector& selector, const property_list& props = {})
      : queue(device(selector), props) {}
  template <typename Selector,
            std::enable_if_t<std::is_invocable_r_v<int, const Selector&, const device&>, int> = 0>
  explicit queue(const Selector& selector, const async_handler& handler,
                 const property_list& props = {})
      : queue(device(selector), handler, props) {}
  explicit queue(const device& d, const property_list& props = {});
  explicit queue(const device& d, const async_handler& handler, const property_list& props = {});
  explicit queue(const context& c, const device& d, const property_list& props = {});
  explicit queue(const context& c, const device& d, const async_handler& handler,
                 const property_list& props = {});

  // The handle given up by an assignment counts as a destroyed copy (raising the pending errors
  // when it was the last).
  queue(const queue& other) = default;
  queue(queue&& other) noexcept = default;
  queue& operator=(const queue& other) = default;
  queue& operator=(queue&& other) noexcept = default;
  ~queue() = default;

  device get_device() const { return live().dev; }
  context get_context() const { return live().ctx; }
  bool is_in_order() const { return live().in_order; }
  template <typename P>
  bool has_property() const {
    return (live().property_bits >> P::detail_id) & 1u;
  }

  // The command runs without the queue's lock unless the queue is in order, so that a host task
  // may wait for another thread's later command of the same queue.
  template <typename CGF>
  event submit(CGF&& cgf) {
    detail::queue_impl& q = live();
    std::unique_lock<std::recursive_mutex> lock(q.submit_mutex, std::defer_lock);
    if (q.in_order) lock.lock();
    handler cgh(q);
    const detail::command_group_scope scope;
    cgf(cgh);
    return event(impl_);
  }
  template <typename CGF>
  event submit(CGF&& cgf, queue& /*secondary*/) {
    return submit(std::forward<CGF>(cgf));
  }

  // Commands run to completion at submission, so waiting has nothing left to wait for.
  void wait() { live(); }
  void wait_and_throw() { live().raise_async(); }
  void throw_asynchronous() { live().raise_async(); }

  // --- Shortcuts --------------------------------------------------------------------------------
  template <typename KernelName = void, typename... Rest>
  event single_task(Rest&&... rest) {
    return submit([&](handler& h) {
      with_dependencies(h, [&](auto&&... r) { h.single_task<KernelName>(r...); },
                        std::forward<Rest>(rest)...);
    });
  }
  template <typename KernelName = void, int D, typename... Rest>
  event parallel_for(range<D> r, Rest&&... rest) {
    return submit([&](handler& h) {
      with_dependencies(
          h, [&](auto&&... a) { h.parallel_for<KernelName>(r, std::forward<decltype(a)>(a)...); },
          std::forward<Rest>(rest)...);
    });
  }
  template <typename KernelName = void, typename... Rest>
  event parallel_for(std::size_t n, Rest&&... rest) {
    return parallel_for<KernelName>(range<1>(n), std::forward<Rest>(rest)...);
  }
  template <typename KernelName = void, int D, typename... Rest>
  event parallel_for(nd_range<D> r, Rest&&... rest) {
    return submit([&](handler& h) {
      with_dependencies(
          h, [&](auto&&... a) { h.parallel_for<KernelName>(r, std::forward<decltype(a)>(a)...); },
          std::forward<Rest>(rest)...);
    });
  }

  event memcpy(void* dest, const void* src, std::size_t bytes) {
    return submit([&](handler& h) { h.memcpy(dest, src, bytes); });
  }
  event memcpy(void* dest, const void* src, std::size_t bytes, const event&) {
    return memcpy(dest, src, bytes);
  }
  event memcpy(void* dest, const void* src, std::size_t bytes, const std::vector<event>&) {
    return memcpy(dest, src, bytes);
  }
  event memset(void* ptr, int value, std::size_t bytes) {
    return submit([&](handler& h) { h.memset(ptr, value, bytes); });
  }
  event memset(void* ptr, int value, std::size_t bytes, const event&) {
    return memset(ptr, value, bytes);
  }
  event memset(void* ptr, int value, std::size_t bytes, const std::vector<event>&) {
    return memset(ptr, value, bytes);
  }
  template <typename T>
  event fill(void* ptr, const T& pattern, std::size_t count) {
    return submit([&](handler& h) { h.fill(ptr, pattern, count); });
  }
  template <typename T>
  event fill(void* ptr, const T& pattern, std::size_t count, const event&) {
    return fill(ptr, pattern, count);
  }
  template <typename T>
  event fill(void* ptr, const T& pattern, std::size_t count, const std::vector<event>&) {
    return fill(ptr, pattern, count);
  }
  template <typename T>
  event copy(const T* src, T* dest, std::size_t count) {
    return submit([&](handler& h) { h.copy(src, dest, count); });
  }
  template <typename T>
  event copy(const T* src, T* dest, std::size_t count, const event&) {
    return copy(src, dest, count);
  }
  template <typename T>
  event copy(const T* src, T* dest, std::size_t count, const std::vector<event>&) {
    return copy(src, dest, count);
  }
  event ext_oneapi_submit_barrier() { return event(impl_); }
  event ext_oneapi_submit_barrier(const std::vector<event>&) { return event(impl_); }

  friend bool operator==(const queue& a, const queue& b) { return a.impl_ == b.impl_; }
  friend bool operator!=(const queue& a, const queue& b) { return !(a == b); }

  detail::queue_impl& detail_impl() const { return live(); }

 private:
  detail::queue_impl& live() const {
    if (!impl_) [[unlikely]] detail::throw_moved_from_queue();
    return *impl_;
  }

  // Drops a leading event or event list (all commands are already complete), then calls f.
  template <typename F, typename First, typename... Rest>
  static void with_dependencies(handler& h, F&& f, First&& first, Rest&&... rest) {
    if constexpr (detail::is_event_list<std::decay_t<First>>::value) {
      h.depends_on(first);
      f(std::forward<Rest>(rest)...);
    } else {
      f(std::forward<First>(first), std::forward<Rest>(rest)...);
    }
  }

  std::shared_ptr<detail::queue_impl> impl_;
};

HOSTSYCL_NAMESPACE_END  // sycl
