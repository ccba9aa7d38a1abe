#pragma once
// Runtime-side state of one device, shared by every sycl::device handle to it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <sycl/detail/device_config.hpp>
#include <sycl/detail/export.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

struct device_impl {
  device_config config;
  std::size_t index = 0;                            // position in the device list
  std::atomic<std::uint64_t> device_bytes_in_use{0};  // device allocations of this device
};

// Throws the fault injected for this device's query named query, if any.
HOSTSYCL_API void check_device_query(const device_impl& d, const char* query);
// The runtime's devices in their fixed order (throws when a listing fault is injected).
HOSTSYCL_API std::vector<std::shared_ptr<device_impl>> list_devices();

HOSTSYCL_NAMESPACE_END  // sycl::detail
