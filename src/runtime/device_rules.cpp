// The AdaptiveCpp deliverable's device rules: HIP devices take no part, 1 GiB of global memory and
// device USM allocations are required, CUDA devices need architecture sm_60 or later.
#include "runtime/device_rules.hpp"

#include <cstdint>
#include <string>

namespace {

constexpr std::uint64_t minimum_global_memory = std::uint64_t{1} << 30;
constexpr int minimum_cuda_architecture = 60;

// "sm_NN" with NN >= 60. A text shorter than "sm_" or with another prefix fails; a rest that
// does not begin with a number throws the conversion's exception.
bool cuda_architecture_supported(const std::string& architecture) {
    if (architecture.size() < 3 || architecture.compare(0, 3, "sm_") != 0) return false;
    return std::stoi(architecture.substr(3)) >= minimum_cuda_architecture;
}

}  // namespace

const char* const device_scan_started_message = "Device scan started (AdaptiveCpp)";

bool takes_part_in_scan(const sycl::device& device) { return device.get_backend() != sycl::backend::ext_oneapi_hip; }

bool has_required_capabilities(const sycl::device& device) {
    return device.get_info<sycl::info::device::global_mem_size>() >= minimum_global_memory &&
           device.has(sycl::aspect::usm_device_allocations);
}

bool passes_architecture_check(const sycl::device& device) {
    return device.get_backend() != sycl::backend::ext_oneapi_cuda ||
           cuda_architecture_supported(device.get_info<sycl::ext::hostsycl::info::device::architecture>());
}

bool refuses_backend(std::string_view backend) { return backend == "HIP"; }
