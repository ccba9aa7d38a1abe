#include "oneapi/driver_support.hpp"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A version field as a number: leading white space, an optional sign and the digits; what
// follows them is ignored. No digits: std::invalid_argument; beyond 32 bits: std::out_of_range.
int read_decimal_field(std::string_view field) { return std::stoi(std::string(field)); }

std::vector<std::string_view> split_at_dots(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t dot; (dot = text.find('.')) != std::string_view::npos; text.remove_prefix(dot + 1)) {
        fields.push_back(text.substr(0, dot));
    }
    fields.push_back(text);
    return fields;
}

// "a.b...": supported from 1.minimum on. The major number is read before the text is found to
// have no ".", so a text that is neither a number nor dotted is unreadable, not merely old.
bool level_zero_driver_supported(std::string_view version) {
    if (version.empty()) return false;
    const std::vector<std::string_view> fields = split_at_dots(version);
    const int major = read_decimal_field(fields[0]);
    if (fields.size() < 2) return false;
    const int minor = read_decimal_field(fields[1]);
    return major > 1 || (major == 1 && minor >= minimum_level_zero_minor);
}

// "w.x.build.revision": supported from build 101, revision 4313 on. Fewer than four fields:
// the version cannot be read.
bool intel_opencl_driver_supported(std::string_view version) {
    const std::vector<std::string_view> fields = split_at_dots(version);
    if (fields.size() < 4) throw std::invalid_argument("driver version with fewer than four fields");
    const int build = read_decimal_field(fields[2]);
    const int revision = read_decimal_field(fields[3]);
    return build > minimum_intel_opencl_build ||
           (build == minimum_intel_opencl_build && revision >= minimum_intel_opencl_revision);
}

}  // namespace

bool is_discrete_graphics(const sycl::device& device) {
    return device.get_info<sycl::info::device::device_type>() == sycl::info::device_type::gpu &&
           !device.get_info<sycl::info::device::host_unified_memory>();
}

bool is_driver_supported(const sycl::device& device) {
    const sycl::backend backend = device.get_backend();
    if (backend == sycl::backend::ext_oneapi_level_zero) {
        return level_zero_driver_supported(device.get_info<sycl::info::device::driver_version>());
    }
    if (backend == sycl::backend::opencl && !device.is_cpu() && !device.is_accelerator() &&
        !is_discrete_graphics(device) &&
        device.get_info<sycl::info::device::vendor>().find("Intel") != std::string::npos) {
        return intel_opencl_driver_supported(device.get_info<sycl::info::device::driver_version>());
    }
    return true;
}
