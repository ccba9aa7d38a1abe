#include "runtime/device_texts.hpp"

#include "runtime/deliverable.hpp"

#include <string_view>
#include <utility>

std::string backend_name(const sycl::device& device) { return backend_text(device.get_backend()); }

DeviceTexts read_device_texts(const sycl::device& device) {
    DeviceTexts texts{device.get_info<sycl::info::device::vendor>(), device.get_info<sycl::info::device::name>(),
                      std::to_string(device.get_info<sycl::info::device::vendor_id>())};
    if (texts.name == "AdaptiveCpp OpenMP host device") {
        if (auto brand = processor_brand_text()) texts.name = std::move(*brand);
    }
    if (texts.vendor == "the AdaptiveCpp project") {
        if (auto processor_vendor = processor_vendor_text()) texts.vendor = std::move(*processor_vendor);
    }
    return texts;
}

std::string device_name(const sycl::queue& queue) {
    std::string name = queue.get_device().get_info<sycl::info::device::name>();
    if (name == "hipSYCL OpenMP host device") {
        if (auto brand = processor_brand_text()) return *brand;
    }
    return name;
}

bool is_discrete_gpu(const sycl::device& device) {
    if (device.is_cpu()) return false;
    if (!device.is_gpu()) return false;
    if (device.get_info<sycl::info::device::host_unified_memory>()) return false;
    if constexpr (deliverable::oneapi) return true;  // no name rule there
    const std::string name = device.get_info<sycl::info::device::name>();
    return name.find("Graphics") == std::string::npos;
}
