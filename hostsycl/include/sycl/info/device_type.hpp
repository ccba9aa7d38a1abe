#pragma once
#include <sycl/detail/namespace.hpp>
HOSTSYCL_NAMESPACE_BEGIN(sycl, info)

enum class device_type : unsigned { cpu, gpu, accelerator, custom, automatic, host, all };

HOSTSYCL_NAMESPACE_END  // sycl::info
