/*
 * Each descriptor is a struct, made by HOSTSYCL_DEVICE_INFO or written out, that names its
 * return_type, carries its own name as detail_name and reads its answer from a device_config in a
 * static detail_get. Several share a field: version and backend_version return driver_version, and
 * max_mem_alloc_size returns global_mem_size. max_num_sub_groups divides max_work_group_size by
 * the smallest sub-group size, for example 1024 / 8 = 128, and divides by 1 when the list is
 * empty. The three USM answers are true when the matching aspect is in aspects, and
 * execution_capabilities exists only when HOSTSYCL_ONEAPI is nonzero.
 */
#pragma once
// Descriptors of device::get_info. Each reads one field of the device's description.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sycl/detail/device_config.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/info/device_type.hpp>
#include <sycl/range.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, info::device)

#define HOSTSYCL_DEVICE_INFO(NAME, TYPE, EXPR)                                            \
  struct NAME {                                                                           \
    using return_type = TYPE;                                                             \
    static constexpr const char* detail_name = #NAME;                                    \
    static return_type detail_get(const ::sycl::detail::device_config& c) { return EXPR; } \
  };

HOSTSYCL_DEVICE_INFO(device_type, info::device_type, c.type)
HOSTSYCL_DEVICE_INFO(name, std::string, c.name)
HOSTSYCL_DEVICE_INFO(vendor, std::string, c.vendor)
HOSTSYCL_DEVICE_INFO(vendor_id, std::uint32_t, c.vendor_id)
HOSTSYCL_DEVICE_INFO(driver_version, std::string, c.driver_version)
HOSTSYCL_DEVICE_INFO(version, std::string, c.driver_version)
HOSTSYCL_DEVICE_INFO(backend_version, std::string, c.driver_version)
HOSTSYCL_DEVICE_INFO(global_mem_size, std::uint64_t, c.global_mem_size)
HOSTSYCL_DEVICE_INFO(max_mem_alloc_size, std::uint64_t, c.global_mem_size)
HOSTSYCL_DEVICE_INFO(max_work_group_size, std::size_t, c.max_work_group_size)
HOSTSYCL_DEVICE_INFO(local_mem_size, std::uint64_t, c.local_mem_size)
HOSTSYCL_DEVICE_INFO(sub_group_sizes, std::vector<std::size_t>, c.sub_group_sizes)
HOSTSYCL_DEVICE_INFO(max_num_sub_groups, std::uint32_t,
                     static_cast<std::uint32_t>(c.max_work_group_size /
                                                (c.sub_group_sizes.empty()
                                                     ? 1
                                                     : *std::min_element(c.sub_group_sizes.begin(),
                                                                         c.sub_group_sizes.end()))))
HOSTSYCL_DEVICE_INFO(max_compute_units, std::uint32_t, c.max_compute_units)
HOSTSYCL_DEVICE_INFO(is_available, bool, c.available)
HOSTSYCL_DEVICE_INFO(host_unified_memory, bool, c.host_unified_memory)
HOSTSYCL_DEVICE_INFO(usm_device_allocations, bool,
                     std::count(c.aspects.begin(), c.aspects.end(), aspect::usm_device_allocations) > 0)
HOSTSYCL_DEVICE_INFO(usm_host_allocations, bool,
                     std::count(c.aspects.begin(), c.aspects.end(), aspect::usm_host_allocations) > 0)
HOSTSYCL_DEVICE_INFO(usm_shared_allocations, bool,
                     std::count(c.aspects.begin(), c.aspects.end(), aspect::usm_shared_allocations) > 0)
HOSTSYCL_DEVICE_INFO(aspects, std::vector<aspect>, c.aspects)
#if HOSTSYCL_ONEAPI
HOSTSYCL_DEVICE_INFO(execution_capabilities, std::vector<info::execution_capability>, c.execution_capabilities)
#endif

#undef HOSTSYCL_DEVICE_INFO

template <int D>
struct max_work_item_sizes {
  using return_type = range<D>;
  // The same name text serves every D.
  static constexpr const char* detail_name = "max_work_item_sizes";
  static return_type detail_get(const ::sycl::detail::device_config& c) {
    range<D> r;
    // Every dimension gets the same bound, max_work_group_size: with 256 and D = 3 the answer is
    // {256, 256, 256}.
    for (int i = 0; i < D; ++i) r[i] = c.max_work_group_size;
    return r;
  }
};

HOSTSYCL_NAMESPACE_END  // sycl::info::device

HOSTSYCL_NAMESPACE_BEGIN(sycl, ext::hostsycl::info::device)

// The device's architecture text, for example "sm_86" for a CUDA device; empty for the host processor.
struct architecture {
  using return_type = std::string;
  // Same member set as the standard descriptors (return_type, detail_name, detail_get), though
  // declared in the ext::hostsycl::info::device namespace.
  static constexpr const char* detail_name = "architecture";
  static return_type detail_get(const ::sycl::detail::device_config& c) { return c.architecture; }
};

HOSTSYCL_NAMESPACE_END  // sycl::ext::hostsycl::info::device
