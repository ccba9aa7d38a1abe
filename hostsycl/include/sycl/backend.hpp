#pragma once
// The backends through which devices are reached.
#include <sycl/detail/namespace.hpp>
HOSTSYCL_NAMESPACE_BEGIN(sycl)

enum class backend : int {
  opencl,
  ext_oneapi_level_zero,
  ext_oneapi_cuda,
  ext_oneapi_hip,
  omp,        // the host processor through OpenMP
  ext_other,  // any other backend
  ext_oneapi_native_cpu,  // the host processor as the oneAPI flavour names it
  // Short spellings of the same backends.
  level_zero = ext_oneapi_level_zero,
  cuda = ext_oneapi_cuda,
  hip = ext_oneapi_hip,
};

HOSTSYCL_NAMESPACE_END  // sycl
