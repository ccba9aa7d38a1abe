// The AdaptiveCpp deliverable's device description: CUDA and HIP driver minimums, type codes 1 to 5.
#include "runtime/device_info.hpp"

#include "runtime/device_spec.hpp"
#include "runtime/device_texts.hpp"

#include <string>

namespace {

// The driver text of a CUDA or HIP device as a number: leading white space, optional sign,
// digits; whatever follows the digits is ignored. Throws std::invalid_argument when no number
// begins the text and std::out_of_range beyond 32 bits.
bool driver_below(const std::string& driver_text, int minimum) { return std::stoi(driver_text) < minimum; }

}  // namespace

DeviceRecord make_device_info(const sycl::device& device) {
    const sycl::backend backend = device.get_backend();

    const std::string driver = device.get_info<sycl::info::device::driver_version>();
    bool driver_outdated = false;
    if (backend == sycl::backend::ext_oneapi_cuda) driver_outdated = driver_below(driver, minimum_cuda_driver);
    else if (backend == sycl::backend::ext_oneapi_hip) driver_outdated = driver_below(driver, minimum_hip_driver);

    const DeviceTexts texts = read_device_texts(device);
    const std::string backend_string = backend_text(backend);

    std::uint32_t type = DEVICE_TYPE_OTHER;
    if (device.is_cpu()) {
        type = type_name_hash(backend_string) == type_name_hash("Native") ? DEVICE_TYPE_NATIVE_CPU : DEVICE_TYPE_CPU;
    } else if (device.is_gpu()) {
        type = is_discrete_gpu(device) ? DEVICE_TYPE_DISCRETE_GPU : DEVICE_TYPE_INTEGRATED_GPU;
    }
    return make_device_record(type, backend_string, texts, driver_outdated);
}
