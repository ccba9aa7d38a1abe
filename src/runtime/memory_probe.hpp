// Device-memory probe and the queue's asynchronous error handler, with the two process-wide
// flags they share.
#pragma once

#include <sycl/sycl.hpp>

#include <cstdint>

// Set by async_handler for every asynchronous SYCL error it reports; cleared by each export
// frame before its work and read after it (status 3).
extern bool async_error_seen;

// Up while a probing device allocation is under way (is_memory_sufficient, allocate_memory):
// the next batch of asynchronous errors belongs to that allocation and is dropped.
extern bool memory_probe_active;

// Extra device memory the probe asks for on top of the caller's estimate.
inline constexpr std::uint64_t memory_probe_margin = 0x10000000;  // 256 MiB

// True when the queue's device can hold estimate + 256 MiB (always true on a CPU device).
// Never reports anything. A probing allocation that fails is a false answer; only an
// exception of the device's type query leaves it.
bool is_memory_sufficient(sycl::queue& queue, std::uint64_t estimate);

// The asynchronous handler installed on every queue the library makes. While a probe is
// active it drops the batch and lowers the flag; otherwise every SYCL error becomes one
// "Caught asynchronous SYCL exception: ..." message through the device layer's error slot
// and sets async_error_seen. An error of any other kind leaves the handler as an exception
// of the raise that called it.
void async_handler(sycl::exception_list errors);
