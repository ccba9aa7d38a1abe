#include "runtime/device_info.hpp"

#include "runtime/device_spec.hpp"
#include "runtime/device_texts.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

// The host reads the record at these offsets.
static_assert(sizeof(DeviceInfo) == 56, "DeviceInfo is a 56-byte record");
static_assert(alignof(DeviceInfo) == 8);
static_assert(offsetof(DeviceInfo, reserved) == 0);
static_assert(offsetof(DeviceInfo, type) == 8);
static_assert(offsetof(DeviceInfo, backend) == 16);
static_assert(offsetof(DeviceInfo, vendor) == 24);
static_assert(offsetof(DeviceInfo, name) == 32);
static_assert(offsetof(DeviceInfo, vendor_id) == 40);
static_assert(offsetof(DeviceInfo, reserved_flag) == 48);
static_assert(offsetof(DeviceInfo, driver_outdated) == 49);

namespace {

char* duplicate_text(const char* text) {
    if (text == nullptr) return nullptr;
    char* copy = ::strdup(text);
    if (copy == nullptr) throw std::bad_alloc();
    return copy;
}

// The driver text of a CUDA or HIP device as a number: leading white space, optional sign,
// digits; whatever follows the digits is ignored. Throws std::invalid_argument when no number
// begins the text and std::out_of_range beyond 32 bits.
bool driver_below(const std::string& driver_text, int minimum) { return std::stoi(driver_text) < minimum; }

}  // namespace

DeviceRecord::DeviceRecord() noexcept {
    info.type = 0;
    info.reserved_flag = 0;
    info.driver_outdated = 0;
    info.reserved = nullptr;
    info.backend = nullptr;
    info.vendor = nullptr;
    info.name = nullptr;
    info.vendor_id = nullptr;
}

DeviceRecord::DeviceRecord(const DeviceRecord& other) : DeviceRecord() {
    info.type = other.info.type;
    info.reserved_flag = other.info.reserved_flag;
    info.driver_outdated = other.info.driver_outdated;
    try {
        info.reserved = duplicate_text(other.info.reserved);
        info.backend = duplicate_text(other.info.backend);
        info.vendor = duplicate_text(other.info.vendor);
        info.name = duplicate_text(other.info.name);
        info.vendor_id = duplicate_text(other.info.vendor_id);
    } catch (...) {
        release();
        throw;
    }
}

DeviceRecord& DeviceRecord::operator=(const DeviceRecord& other) {
    if (this == &other) return *this;
    release();
    DeviceRecord copy(other);
    return *this = std::move(copy);
}

DeviceRecord::DeviceRecord(DeviceRecord&& other) noexcept : info(other.info) {
    other.info.reserved = other.info.backend = other.info.vendor = other.info.name = other.info.vendor_id = nullptr;
}

DeviceRecord& DeviceRecord::operator=(DeviceRecord&& other) noexcept {
    if (this == &other) return *this;
    release();
    info = other.info;
    other.info.reserved = other.info.backend = other.info.vendor = other.info.name = other.info.vendor_id = nullptr;
    return *this;
}

DeviceRecord::~DeviceRecord() { release(); }

void DeviceRecord::release() noexcept {
    std::free(info.reserved);
    std::free(info.backend);
    std::free(info.vendor);
    std::free(info.name);
    std::free(info.vendor_id);
    info.reserved = info.backend = info.vendor = info.name = info.vendor_id = nullptr;
}

DeviceRecord make_device_info(const sycl::device& device) {
    const sycl::backend backend = device.get_backend();

    const std::string driver = device.get_info<sycl::info::device::driver_version>();
    bool driver_outdated = false;
    if (backend == sycl::backend::ext_oneapi_cuda) driver_outdated = driver_below(driver, minimum_cuda_driver);
    else if (backend == sycl::backend::ext_oneapi_hip) driver_outdated = driver_below(driver, minimum_hip_driver);

    std::string vendor = device.get_info<sycl::info::device::vendor>();
    std::string name = device.get_info<sycl::info::device::name>();
    const std::string vendor_id = std::to_string(device.get_info<sycl::info::device::vendor_id>());

    // The runtime's placeholder texts of its host-processor device give way to the processor's own.
    if (name == "AdaptiveCpp OpenMP host device") {
        if (auto brand = processor_brand_text()) name = std::move(*brand);
    }
    if (vendor == "the AdaptiveCpp project") {
        if (auto processor_vendor = processor_vendor_text()) vendor = std::move(*processor_vendor);
    }

    const std::string backend_string = backend_text(backend);

    std::uint32_t type = DEVICE_TYPE_OTHER;
    if (device.is_cpu()) {
        type = type_name_hash(backend_string) == type_name_hash("Native") ? DEVICE_TYPE_NATIVE_CPU : DEVICE_TYPE_CPU;
    } else if (device.is_gpu()) {
        type = is_discrete_gpu(device) ? DEVICE_TYPE_DISCRETE_GPU : DEVICE_TYPE_INTEGRATED_GPU;
    }

    DeviceRecord record;
    record.info.type = type;
    record.info.reserved_flag = 0;
    record.info.driver_outdated = driver_outdated ? 1 : 0;
    record.info.reserved = duplicate_text("");
    record.info.backend = duplicate_text(backend_string.c_str());
    record.info.vendor = duplicate_text(vendor.c_str());
    record.info.name = duplicate_text(name.c_str());
    record.info.vendor_id = duplicate_text(vendor_id.c_str());
    return record;
}
