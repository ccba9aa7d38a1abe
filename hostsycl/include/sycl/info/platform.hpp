/*
 * Platform descriptors here carry only a std::string return_type, with no detail_get reader like
 * the device descriptors.
 */
#pragma once
#include <string>

#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, info::platform)
struct name { using return_type = std::string; };
struct vendor { using return_type = std::string; };
struct version { using return_type = std::string; };
struct profile { using return_type = std::string; };
HOSTSYCL_NAMESPACE_END  // sycl::info::platform
