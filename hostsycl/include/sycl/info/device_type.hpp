#pragma once
#include <sycl/detail/namespace.hpp>
HOSTSYCL_NAMESPACE_BEGIN(sycl, info)

enum class device_type : unsigned { cpu, gpu, accelerator, custom, automatic, host, all };

// What a device can run (the answer of info::device::execution_capabilities, which the oneAPI
// flavour has).
enum class execution_capability : unsigned { exec_kernel, exec_native_kernel };

HOSTSYCL_NAMESPACE_END  // sycl::info
