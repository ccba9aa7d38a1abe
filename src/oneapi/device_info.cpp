// The oneAPI deliverable's device description: its driver gates, type codes 0 to 5.
#include "oneapi/driver_support.hpp"
#include "runtime/device_info.hpp"
#include "runtime/device_spec.hpp"
#include "runtime/device_texts.hpp"

#include <string>

namespace {

// 1 the runtime's native CPU, 2 any other CPU, 3 a graphics processor that shares memory with
// the host, 4 one that does not, 5 an accelerator, 0 anything else.
std::uint32_t device_type_of(const sycl::device& device, const std::string& backend) {
    if (device.is_cpu()) {
        return type_name_hash(backend) == type_name_hash("Native") ? DEVICE_TYPE_NATIVE_CPU : DEVICE_TYPE_CPU;
    }
    if (device.is_gpu()) return is_discrete_graphics(device) ? DEVICE_TYPE_DISCRETE_GPU : DEVICE_TYPE_INTEGRATED_GPU;
    if (device.is_accelerator()) return DEVICE_TYPE_OTHER;
    return DEVICE_TYPE_UNCLASSIFIED;
}

}  // namespace

DeviceRecord make_device_info(const sycl::device& device) {
    // The gates first: a driver version that cannot be read ends the description.
    const bool supported = is_driver_supported(device);
    const DeviceTexts texts = read_device_texts(device);
    const std::string backend = backend_name(device);
    return make_device_record(device_type_of(device, backend), backend, texts, !supported);
}
