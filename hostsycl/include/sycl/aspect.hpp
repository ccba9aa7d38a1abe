/*
 * Lists the device aspects a device can be queried for; the enumerators take the values 0 onward
 * in the order listed.
 */
#pragma once
// Device aspects.
#include <sycl/detail/namespace.hpp>
HOSTSYCL_NAMESPACE_BEGIN(sycl)

enum class aspect : int {
  cpu,
  gpu,
  accelerator,
  custom,
  emulated,
  host_debuggable,
  fp16,
  fp64,
  atomic64,
  image,
  online_compiler,
  online_linker,
  queue_profiling,
  usm_device_allocations,
  usm_host_allocations,
  usm_atomic_host_allocations,
  usm_shared_allocations,
  usm_atomic_shared_allocations,
  usm_system_allocations,
};

HOSTSYCL_NAMESPACE_END  // sycl
