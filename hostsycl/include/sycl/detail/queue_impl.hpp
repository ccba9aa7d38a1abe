#pragma once
// Runtime-side state of one queue, shared by all copies of a sycl::queue; its end (the last copy
// going) raises the pending asynchronous errors.
#include <exception>
#include <mutex>
#include <vector>

#include <sycl/context.hpp>
#include <sycl/detail/export.hpp>
#include <sycl/detail/kept_blocks.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/device.hpp>
#include <sycl/exception.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

struct HOSTSYCL_API queue_impl {
  queue_impl(device d, context c, async_handler h, bool in_order, std::uint64_t property_bits);
  queue_impl(const queue_impl&) = delete;
  queue_impl& operator=(const queue_impl&) = delete;
  ~queue_impl();

  // Adds an asynchronous error; errors are delivered in the order in which they are recorded.
  void record_async(std::exception_ptr e);
  // Hands the pending asynchronous errors to the queue's handler (or the context's, or the default
  // handler, which terminates). Exceptions of the handler travel out of this call.
  void raise_async();
  // As raise_async, but swallows whatever the handler throws (used by destructors).
  void raise_async_noexcept() noexcept;

  device dev;
  context ctx;
  async_handler handler;
  bool in_order;
  std::uint64_t property_bits;
  // Held while a command group of an in-order queue runs: one at a time.
  std::recursive_mutex submit_mutex;
  // The runtime's kept memory blocks go back to the system when the queue goes.
  kept_blocks_release kept_blocks;

 private:
  std::mutex errors_mutex_;
  std::vector<std::exception_ptr> errors_;
};

// Throws errc::invalid: a moved-from queue was used.
[[noreturn]] HOSTSYCL_API void throw_moved_from_queue();

HOSTSYCL_NAMESPACE_END  // sycl::detail
