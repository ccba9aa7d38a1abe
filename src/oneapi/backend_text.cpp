// The oneAPI deliverable's backend texts.
#include "runtime/device_texts.hpp"

// Gives the display name of a SYCL backend; any backend without its own case here, including later
// enumerators, returns "Unknown" rather than failing.
std::string backend_text(sycl::backend backend) {
    switch (backend) {
        case sycl::backend::opencl: return "OpenCL";
        case sycl::backend::ext_oneapi_level_zero: return "Level Zero";
        case sycl::backend::ext_oneapi_cuda: return "CUDA";
        case sycl::backend::ext_oneapi_hip: return "HIP";
        case sycl::backend::ext_oneapi_native_cpu: return "Native";
        default: return "Unknown";
    }
}
