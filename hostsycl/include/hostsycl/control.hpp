#pragma once
// Control of the host SYCL runtime for tests: simulated devices and fault injection.
// The same settings can be given to a process through the HOSTSYCL_DEVICES environment variable,
// read once when the runtime loads (see hostsycl/README.md).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sycl/detail/device_config.hpp>
#include <sycl/detail/export.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/device.hpp>
#include <sycl/exception.hpp>
#include <sycl/queue.hpp>

HOSTSYCL_NAMESPACE_BEGIN(hostsycl, control)

using device_config = sycl::detail::device_config;
using fault_kind = sycl::detail::fault_kind;
using fault = sycl::detail::fault;

// The host processor as the runtime describes it by default.
HOSTSYCL_API device_config host_device_config();
// A typical discrete CUDA graphics processor (name "NVIDIA GeForce RTX 3080", vendor id 4318,
// driver "12040", architecture "sm_86", 10 GiB, no host-unified memory, sub-groups of 32).
HOSTSYCL_API device_config cuda_gpu_config();

// Replaces the device list (in this order). Include host_device_config() to keep the host processor.
// Devices obtained before keep working with their old description.
HOSTSYCL_API void set_devices(const std::vector<device_config>& devices);
// The current device list's descriptions.
HOSTSYCL_API std::vector<device_config> devices();
// Restores the configuration the process started with (HOSTSYCL_DEVICES, or the host processor
// alone) and clears every injected fault.
HOSTSYCL_API void reset();

// get_info of the device at index (in the current list) throws f; query names the descriptor
// ("name", "vendor", "driver_version", "architecture", "global_mem_size", ...), empty: every query.
// A fault of kind none clears it.
HOSTSYCL_API void set_query_fault(std::size_t index, fault f, const std::string& query = {});
// device::get_devices (and so every device selection) throws f for the next `times` calls.
HOSTSYCL_API void set_get_devices_fault(fault f, std::size_t times = SIZE_MAX);

enum class kernel_fault_kind { none, throw_error, skip };
// The next n kernels (single_task, parallel_for of any kind) throw f (the queue records it as an
// asynchronous error) or, with skip, compute nothing; with `after`, that many kernels first run
// as usual.
HOSTSYCL_API void fail_next_kernels(std::size_t n, kernel_fault_kind kind, fault f = {}, std::size_t after = 0);
// Records an asynchronous error on q (sycl::exception(code, text) or std::runtime_error(text)).
HOSTSYCL_API void record_async_error(sycl::queue& q, fault f);

// The k-th device (or host) USM allocation from now (k = 1: the next one) returns nullptr.
// A buffer's storage counts as a device allocation when a command group of a device other than
// the host processor first uses it; the failing one throws errc::memory_allocation from the
// accessor's construction. k = 0 clears the injection.
HOSTSYCL_API void fail_device_allocation(std::size_t k);
HOSTSYCL_API void fail_host_allocation(std::size_t k);

// The strict accessor mode: a device accessor's get_pointer or get_multi_ptr asked for inside a
// command group but outside its kernel throws errc::invalid. Also on with
// HOSTSYCL_STRICT_ACCESSORS=1 in the environment when the runtime loads.
HOSTSYCL_API void set_strict_accessors(bool on);

// Every byte of the storage of a buffer made from now on without initial contents is set to
// `byte` (0 ... 255) when the storage is made, so that a kernel reading cells nothing wrote
// shows it (0xFF: NaN floats; 0x7F: 3.4e38, which fmax does not pass over as it does NaN).
// -1, the start-up value, leaves such storage as the allocation gives it. reset() sets -1.
HOSTSYCL_API void set_fresh_buffer_fill(int byte);

// Bytes of device allocations currently live on d.
HOSTSYCL_API std::uint64_t device_memory_in_use(const sycl::device& d);

// Usable bytes of every work-item fiber stack (HOSTSYCL_STACK_SIZE, see hostsycl/README.md).
HOSTSYCL_API std::size_t fiber_stack_size();
// With HOSTSYCL_STACK_USE_LIMIT set: the deepest use of any fiber stack so far, in bytes (else 0).
HOSTSYCL_API std::size_t deepest_fiber_stack_use();

HOSTSYCL_NAMESPACE_END  // hostsycl::control
