// GetDevices and FreeDevices: the list of devices the library can use.
#include "runtime/device_callbacks.hpp"
#include "runtime/device_info.hpp"
#include "runtime/device_scan.hpp"
#include "runtime/device_texts.hpp"

#include <orvo/devices.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::uint64_t minimum_global_memory = std::uint64_t{1} << 30;
constexpr int minimum_cuda_architecture = 60;

// "sm_NN" with NN >= 60. A text shorter than "sm_" or with another prefix fails; a rest that
// does not begin with a number throws the conversion's exception.
bool cuda_architecture_supported(const std::string& architecture) {
    if (architecture.size() < 3 || architecture.compare(0, 3, "sm_") != 0) return false;
    return std::stoi(architecture.substr(3)) >= minimum_cuda_architecture;
}

// Outcome of one device's turn.
enum class Verdict { accepted, rejected, skipped };

Verdict examine(const sycl::device& device, const std::unordered_set<std::string>& rejected_keys,
                std::string& device_key, std::vector<DeviceRecord>& accepted) {
    const sycl::backend backend = device.get_backend();
    if (backend == sycl::backend::ext_oneapi_hip) return Verdict::skipped;

    device_key = device.get_info<sycl::info::device::name>() + "/" +
                 std::to_string(device.get_info<sycl::info::device::vendor_id>());
    if (rejected_keys.count(device_key) != 0) return Verdict::skipped;

    if (device.get_info<sycl::info::device::global_mem_size>() < minimum_global_memory) return Verdict::rejected;
    if (!device.has(sycl::aspect::usm_device_allocations)) return Verdict::rejected;

    DeviceRecord record = make_device_info(device);
    if (record.info.driver_outdated) {
        // Listed untested; the host sees the flag and CreateSyclQueue refuses the device.
        accepted.push_back(std::move(record));
        return Verdict::accepted;
    }
    if (backend == sycl::backend::ext_oneapi_cuda &&
        !cuda_architecture_supported(device.get_info<sycl::ext::hostsycl::info::device::architecture>())) {
        return Verdict::rejected;
    }
    if (!test_device(device)) return Verdict::rejected;
    accepted.push_back(std::move(record));
    return Verdict::accepted;
}

// Hands the host a block of `records`; if that cannot be allocated, an empty block, and if not
// even that, a null list (which FreeDevices accepts). Returns whether `records` were delivered.
bool deliver(const std::vector<DeviceRecord>& records, DeviceInfo** out, uint32_t* count) noexcept {
    try {
        *out = make_device_block(records);
        *count = static_cast<uint32_t>(records.size());
        return true;
    } catch (...) {
    }
    try {
        *out = make_device_block({});
    } catch (...) {
        *out = nullptr;
    }
    *count = 0;
    return records.empty();
}

std::vector<DeviceRecord> scan(const std::vector<sycl::device>& devices) {
    std::unordered_set<std::string> rejected_keys;
    std::vector<DeviceRecord> accepted;
    accepted.reserve(20);
    for (const sycl::device& device : devices) {
        std::string device_key;
        try {
            if (examine(device, rejected_keys, device_key, accepted) == Verdict::rejected) {
                rejected_keys.insert(device_key);
            }
        } catch (...) {
            // A device whose turn fails in any way is left out silently and not recorded.
        }
    }
    return accepted;
}

}  // namespace

ORVO_API void GetDevices(DeviceInfo** out, uint32_t* count) noexcept {
    if (out == nullptr || count == nullptr) return;
    try {
        report_device_info("Device scan started (AdaptiveCpp)");
        std::vector<sycl::device> devices;
        try {
            devices = sycl::device::get_devices();
        } catch (...) {
            // Nothing could be listed: the host receives a valid empty list, as for no usable
            // device, and no "finished" message.
            deliver({}, out, count);
            return;
        }
        if (deliver(scan(devices), out, count)) report_device_info("Device scan finished");
    } catch (...) {
        // Only an exhausted allocation for a message text ends up here; no exception reaches
        // the host.
    }
}

ORVO_API void FreeDevices(DeviceInfo* records) noexcept { free_device_block(records); }
