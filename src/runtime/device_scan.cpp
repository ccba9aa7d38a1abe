// GetDevices and FreeDevices: the list of devices the library can use, in both deliverables
// (their own checks: device_rules.hpp).
#include "runtime/device_callbacks.hpp"
#include "runtime/device_info.hpp"
#include "runtime/device_rules.hpp"
#include "runtime/device_scan.hpp"

#include <orvo/devices.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Outcome of one device's turn.
enum class Verdict { accepted, rejected, skipped };

// The device's name as the runtime reports it, "/", and its vendor identifier in decimal.
std::string device_key(const sycl::device& device) {
    return device.get_info<sycl::info::device::name>() + "/" +
           std::to_string(device.get_info<sycl::info::device::vendor_id>());
}

Verdict examine(const sycl::device& device, const std::unordered_set<std::string>& rejected_keys,
                std::string& key, std::vector<DeviceRecord>& accepted) {
    if (!takes_part_in_scan(device)) return Verdict::skipped;
    key = device_key(device);
    if (rejected_keys.count(key) != 0) return Verdict::skipped;
    if (!has_required_capabilities(device)) return Verdict::rejected;

    DeviceRecord record = make_device_info(device);
    if (record.info.driver_outdated) {
        // Listed untested; the host sees the flag and CreateSyclQueue refuses the device.
        accepted.push_back(std::move(record));
        return Verdict::accepted;
    }
    if (!passes_architecture_check(device)) return Verdict::rejected;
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
        std::string key;
        try {
            if (examine(device, rejected_keys, key, accepted) == Verdict::rejected) {
                rejected_keys.insert(key);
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
        report_device_info(device_scan_started_message);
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
