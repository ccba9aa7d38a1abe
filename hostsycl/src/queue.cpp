// Queues and their asynchronous errors.
#include <cstdint>
#include <cstdio>
#include <exception>

#include <sycl/detail/namespace.hpp>
#include <sycl/queue.hpp>

#include "flavour.hpp"

HOSTSYCL_NAMESPACE_BEGIN(sycl)
namespace detail {

queue_impl::queue_impl(device d, context c, async_handler h, bool order, std::uint64_t bits)
    : dev(std::move(d)), ctx(std::move(c)), handler(std::move(h)), in_order(order), property_bits(bits) {}

// In the plain flavour, destroying the last handle delivers what is pending, and any exception the
// handler throws is swallowed. In the oneAPI flavour, what is pending is dropped.
queue_impl::~queue_impl() {
  if constexpr (flavour::queue_destruction_raises) raise_async_noexcept();
}

void throw_moved_from_queue() {
  throw exception(make_error_code(errc::invalid), "the queue was moved from");
}

// Takes the mutex, so errors may be recorded from any thread.
void queue_impl::record_async(std::exception_ptr e) {
  std::lock_guard<std::mutex> lock(errors_mutex_);
  errors_.push_back(std::move(e));
}

// Swaps the list out under the lock, so the handler runs unlocked, and errors recorded meanwhile
// wait for the next call. With nothing pending no handler is called. The queue's handler comes
// first, then the context's; with neither, each error is printed and the process terminates.
void queue_impl::raise_async() {
  std::vector<std::exception_ptr> pending;
  {
    std::lock_guard<std::mutex> lock(errors_mutex_);
    pending.swap(errors_);
  }
  if (pending.empty()) return;
  if (handler) {
    handler(exception_list(std::move(pending)));
  } else if (ctx.detail_handler()) {
    ctx.detail_handler()(exception_list(std::move(pending)));
  } else {
    // No handler anywhere: the default handler reports and terminates.
    for (const auto& e : pending) {
      try {
        // Rethrown only to reach what() for the message.
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        std::fprintf(stderr, "hostsycl: unhandled asynchronous error: %s\n", x.what());
      } catch (...) {
        std::fprintf(stderr, "hostsycl: unhandled asynchronous error\n");
      }
    }
    std::terminate();
  }
}

// Exceptions from a handler are discarded, but std::terminate in raise_async still ends the
// process.
void queue_impl::raise_async_noexcept() noexcept {
  try {
    raise_async();
  } catch (...) {
  }
}

// A null pointer is accepted only with a byte count of zero.
HOSTSYCL_API void check_command_pointer(const void* p, std::size_t bytes, const char* what) {
  if (!p && bytes)
    throw exception(make_error_code(errc::invalid), std::string(what) + " is a null pointer");
}

HOSTSYCL_API void check_reduction_buffer(std::size_t elements) {
  if (elements != 1)
    throw exception(make_error_code(errc::invalid), "a reduction's buffer must hold exactly one element");
}

// Checks before multiplying: with element 8 and count 2^61, SIZE_MAX / 8 on 64-bit is 2^61 - 1, so
// it throws. An element of 0 gives 0 and never throws.
HOSTSYCL_API std::size_t command_bytes(std::size_t count, std::size_t element, const char* what) {
  if (element != 0 && count > SIZE_MAX / element)
    throw exception(make_error_code(errc::invalid), std::string(what) + ": the byte count overflows");
  return count * element;
}

// A larger destination is allowed; only a smaller one is refused.
HOSTSYCL_API void check_copy_sizes(std::size_t source_bytes, std::size_t destination_bytes) {
  if (destination_bytes < source_bytes)
    throw exception(make_error_code(errc::invalid), "copy: the destination accessor is smaller than the source");
}

}  // namespace detail

namespace {
// The device must compare equal to one of the context's devices, or construction fails before an
// impl exists.
std::shared_ptr<detail::queue_impl> make_queue(const context& c, const device& d, async_handler h,
                                               const property_list& props) {
  bool listed = false;
  for (const device& x : c.get_devices()) listed = listed || x == d;
  if (!listed)
    throw exception(make_error_code(errc::invalid), "the queue's device is not in its context");
  return std::make_shared<detail::queue_impl>(d, c, std::move(h),
                                              props.has_property<property::queue::in_order>(),
                                              props.detail_bits());
}
}  // namespace

queue::queue(const property_list& props) : queue(device(), props) {}
queue::queue(const async_handler& handler, const property_list& props)
    : queue(device(), handler, props) {}
// The context is built from d alone, so the device check in make_queue always passes.
queue::queue(const device& d, const property_list& props) : queue(context(d), d, props) {}
queue::queue(const device& d, const async_handler& handler, const property_list& props)
    : queue(context(d), d, handler, props) {}
queue::queue(const context& c, const device& d, const property_list& props)
    : impl_(make_queue(c, d, {}, props)) {}
queue::queue(const context& c, const device& d, const async_handler& handler,
             const property_list& props)
    : impl_(make_queue(c, d, handler, props)) {}

// The queue is held weakly: once it is gone, nothing is raised.
void event::wait_and_throw() {
  if (std::shared_ptr<detail::queue_impl> q = queue_.lock()) q->raise_async();
}

HOSTSYCL_NAMESPACE_END  // sycl
