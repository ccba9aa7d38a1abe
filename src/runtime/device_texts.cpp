/*
 * Gives the backend text used in records and messages, a queue's device name for messages, and the
 * discrete-GPU test that the host-memory budget relies on.
 */
#include "runtime/device_texts.hpp"

#include <string_view>

std::string backend_text(sycl::backend backend) {
    switch (backend) {
        case sycl::backend::ext_oneapi_cuda: return "CUDA";
        case sycl::backend::ext_oneapi_hip: return "HIP";
        case sycl::backend::ext_oneapi_level_zero: return "Level Zero";
        case sycl::backend::opencl: return "OpenCL";
        case sycl::backend::omp: return "Native";
        // The OpenMP and native-CPU backends share the text "Native"; any backend not listed here
        // is "Unknown".
        case sycl::backend::ext_oneapi_native_cpu: return "Native";
        default: return "Unknown";
    }
}

std::string backend_name(const sycl::device& device) { return backend_text(device.get_backend()); }

std::string device_name(const sycl::queue& queue) {
    std::string name = queue.get_device().get_info<sycl::info::device::name>();
    if (name == "hipSYCL OpenMP host device") {
        // Without a brand text, the runtime's name is kept.
        if (auto brand = processor_brand_text()) return *brand;
    }
    return name;
}

bool is_discrete_gpu(const sycl::device& device) {
    if (device.is_cpu()) return false;
    if (!device.is_gpu()) return false;
    if (device.get_info<sycl::info::device::host_unified_memory>()) return false;
    const std::string name = device.get_info<sycl::info::device::name>();
    // Reached only for a graphics processor without host-unified memory; a name containing
    // "Graphics" still counts as not discrete.
    return name.find("Graphics") == std::string::npos;
}
