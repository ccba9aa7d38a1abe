// The oneAPI deliverable's device rules: every device takes part in the scan and may be named;
// the capability filter comes before the description; no architecture check.
#include "runtime/device_rules.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint64_t minimum_global_memory = std::uint64_t{1} << 30;

bool runs_kernels(const sycl::device& device) {
    if (device.get_backend() == sycl::backend::ext_oneapi_level_zero) return true;
    const std::vector<sycl::info::execution_capability> capabilities =
        device.get_info<sycl::info::device::execution_capabilities>();
    return std::find(capabilities.begin(), capabilities.end(), sycl::info::execution_capability::exec_kernel) !=
           capabilities.end();
}

}  // namespace

const char* const device_scan_started_message = "Device scan started (oneAPI)";

bool takes_part_in_scan(const sycl::device&) { return true; }

// Available, at least 1 GiB of global memory, kernels (Level Zero, or the exec_kernel
// capability) and device USM allocations, asked in that order.
bool has_required_capabilities(const sycl::device& device) {
    return device.get_info<sycl::info::device::is_available>() &&
           device.get_info<sycl::info::device::global_mem_size>() >= minimum_global_memory && runs_kernels(device) &&
           device.has(sycl::aspect::usm_device_allocations);
}

bool passes_architecture_check(const sycl::device&) { return true; }

bool refuses_backend(std::string_view) { return false; }
