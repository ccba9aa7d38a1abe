#pragma once
#include <string>

namespace sycl::info::platform {
struct name { using return_type = std::string; };
struct vendor { using return_type = std::string; };
struct version { using return_type = std::string; };
struct profile { using return_type = std::string; };
}  // namespace sycl::info::platform
