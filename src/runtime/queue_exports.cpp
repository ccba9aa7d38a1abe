// CreateSyclQueue, DestroySyclQueue, GetDeviceInfo and FreeDeviceInfo: the host's way onto a
// device, in both deliverables.
#include "runtime/device_callbacks.hpp"
#include "runtime/device_info.hpp"
#include "runtime/device_rules.hpp"
#include "runtime/device_spec.hpp"
#include "runtime/host_callbacks.hpp"
#include "runtime/memory_probe.hpp"
#include "runtime/null_output.hpp"
#include "runtime/pinned_memory_pool.hpp"
#include "runtime/queue_handle.hpp"

#include <orvo/devices.h>

#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

sycl::queue* new_queue_on(const sycl::device& device) {
    return new sycl::queue(device, async_handler, sycl::property::queue::in_order{});
}

// Error texts of the device exports; no exception leaves an export, not even from a message.
void tell_error(const char* text) noexcept {
    try {
        report_device_error(text);
    } catch (...) {
    }
}

bool same_text(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Compared in this order, stopping at the first difference: reserved, backend, vendor, name and
// vendor_id (byte-wise), then reserved_flag, then type. driver_outdated takes no part.
bool same_device(const DeviceInfo& device, const DeviceInfo& request) {
    return same_text(device.reserved, request.reserved) && same_text(device.backend, request.backend) &&
           same_text(device.vendor, request.vendor) && same_text(device.name, request.name) &&
           same_text(device.vendor_id, request.vendor_id) && device.reserved_flag == request.reserved_flag &&
           device.type == request.type;
}

// The device's description, or none when its driver text cannot be read: the scan drops such a
// device, and the walk passes over it, so that the devices after it can still be named. Any
// other failure (a device query's) leaves to the caller.
std::optional<DeviceRecord> description_of(const sycl::device& device) {
    try {
        return make_device_info(device);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return std::nullopt;
}

// The walk of both deliverables (their own descriptions and refusals: device_rules.hpp).
sycl::queue* queue_for_spec(const char* spec) {
    if (std::strcmp(spec, "cpu") == 0) {
        return new sycl::queue(sycl::cpu_selector_v, async_handler, sycl::property::queue::in_order{});
    }

    const std::vector<std::string> fields = split_device_spec(spec);
    // Fewer than five fields name no device; nothing is looked at.
    if (fields.size() < 5) return nullptr;
    const std::string& type_name = fields[0];
    const std::string& backend = fields[1];
    const std::string& vendor = fields[2];
    const std::string& name = fields[3];
    const std::string& vendor_id = fields[4];

    // The request, compared with each device's record; its texts are borrowed from the fields.
    DeviceInfo request{};
    request.reserved = const_cast<char*>("");
    request.type = device_type_code(type_name);
    request.backend = const_cast<char*>(backend.c_str());
    request.vendor = const_cast<char*>(vendor.c_str());
    request.name = const_cast<char*>(name.c_str());
    request.vendor_id = const_cast<char*>(vendor_id.c_str());
    request.reserved_flag = 0;
    request.driver_outdated = 0;

    if (refuses_backend(backend)) return nullptr;

    for (const sycl::device& device : sycl::device::get_devices()) {
        const std::optional<DeviceRecord> record = description_of(device);
        if (!record || !same_device(record->info, request)) continue;
        // The first match decides, even when a later device would match with a current driver.
        if (record->info.driver_outdated) return nullptr;
        return new_queue_on(device);
    }
    return nullptr;
}

}  // namespace

ORVO_API QueueHandle CreateSyclQueue(const char* spec, const HostCallbacks* callbacks) noexcept {
    // Stored first, and kept whatever the rest of the call does.
    store_device_callbacks(copy_host_callbacks(callbacks));
    try {
        silence_standard_error();
        if (spec == nullptr) return nullptr;
        return handle_from_queue(queue_for_spec(spec));
    } catch (...) {
        // Every other failure, SYCL or not (a device query, an exhausted allocation), is the
        // null result alone.
        return nullptr;
    }
}

ORVO_API void DestroySyclQueue(QueueHandle handle) noexcept {
    sycl::queue* queue = queue_from_handle(handle);
    if (queue == nullptr) return;
    try {
        release_pinned_memory_pools(*queue);
        delete queue;
    } catch (const std::exception& e) {
        // The queue stays alive.
        tell_error("Exception caught while deactivating device: ");
        tell_error(e.what());
    } catch (...) {
        tell_error("Unknown exception caught while deactivating device");
    }
}

ORVO_API DeviceInfo* GetDeviceInfo(QueueHandle handle) noexcept {
    sycl::queue* queue = queue_from_handle(handle);
    if (queue == nullptr) return nullptr;
    try {
        auto record = std::make_unique<DeviceRecord>();
        *record = make_device_info(queue->get_device());
        return &record.release()->info;
    } catch (const std::exception& e) {
        tell_error("Exception caught while getting device info: ");
        tell_error(e.what());
    } catch (...) {
        tell_error("Unknown exception caught while getting device info");
    }
    return nullptr;
}

ORVO_API void FreeDeviceInfo(DeviceInfo* record) noexcept {
    if (record == nullptr) return;
    delete DeviceRecord::from_info(record);
}
