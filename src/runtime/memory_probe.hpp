// Device-memory probe and the queue's asynchronous error handler, with the two process-wide
// flags they share.
#pragma once

#include <sycl/sycl.hpp>

#include <cstdint>

// Both flags are per thread: the handler runs on the thread that raises the errors, which is
// the thread of the export or allocation in progress, so each call sees only its own. Defined
// here with their constant initial value, so that every source file reaches them directly
// (no thread-local initialisation call through another file).

// Set by async_handler for every asynchronous SYCL error it reports; cleared by each export
// frame before its work and read after it (status 3).
inline thread_local bool async_error_seen = false;

// Up while a probing device allocation is under way (is_memory_sufficient, allocate_memory):
// the next batch of asynchronous errors belongs to that allocation and is dropped.
inline thread_local bool memory_probe_active = false;

// Extra device memory the probe asks for on top of the caller's estimate.
inline constexpr std::uint64_t memory_probe_margin = 0x10000000;  // 256 MiB

// True when the queue's device can hold estimate + 256 MiB (always true on a CPU device).
// Never reports anything. A probing allocation that fails is a false answer; only an
// exception of the device's type query leaves it.
bool is_memory_sufficient(sycl::queue& queue, std::uint64_t estimate);

// The asynchronous handler installed on every queue the library makes. While a probe is
// active it drops the batch and lowers the flag; otherwise every error of the batch, of any
// kind, sets async_error_seen and becomes one message through the device layer's error slot:
// "Caught asynchronous SYCL exception: ..." for a SYCL error, "Error: ..." for another standard
// exception, "Unknown exception occurred." for anything else. Never throws, so no raise (a
// wait, a queue copy's destruction) can lose an error on its way out.
void async_handler(sycl::exception_list errors) noexcept;
