#pragma once
// Process-wide state of the runtime: the device list and the injected faults.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <hostsycl/control.hpp>
#include <sycl/detail/device_impl.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

struct runtime_state {
  std::mutex mutex;
  std::vector<std::shared_ptr<device_impl>> devices;
  std::vector<device_config> startup_devices;  // the configuration reset() returns to

  fault get_devices_fault;
  std::size_t get_devices_fault_left = 0;
  std::atomic<bool> any_query_fault{false};

  std::atomic<std::size_t> kernel_faults_left{0};
  std::size_t kernel_faults_after = 0;  // kernels that still run before the failing ones
  hostsycl::control::kernel_fault_kind kernel_fault_kind = hostsycl::control::kernel_fault_kind::none;
  fault kernel_fault;

  std::size_t device_alloc_countdown = 0;  // 0: no injection; 1: the next allocation fails
  std::size_t host_alloc_countdown = 0;
};

runtime_state& state();

// Makes the device list from descriptions (caller holds the mutex).
void install_devices(runtime_state& s, const std::vector<device_config>& configs);
// Clears every injected fault (caller holds the mutex).
void clear_faults(runtime_state& s);

std::uint64_t physical_memory_bytes();
device_config default_host_config();
device_config default_cuda_config();

// Parses the HOSTSYCL_DEVICES text; throws std::invalid_argument on a malformed text. Global
// fault entries are applied to s (caller holds the mutex).
std::vector<device_config> parse_devices_text(const std::string& text, runtime_state& s);

// Counts one device allocation against an injected device-allocation failure; true when this
// allocation is the one to fail.
bool take_device_allocation_fault();

// The exception a fault describes.
std::exception_ptr make_fault_exception(const fault& f);
[[noreturn]] void throw_fault(const fault& f);

HOSTSYCL_NAMESPACE_END  // sycl::detail
