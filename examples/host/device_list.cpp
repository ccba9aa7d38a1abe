/*
 * Lists devices through the library, prints them as a table, and turns a user's choice into a
 * DeviceSpec string. Records are copied into owned strings before the library's block is given
 * back, so the returned list outlives that block. The table's row index is the number that
 * `choose_device_spec` accepts.
 */
#include "device_list.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

std::vector<ListedDevice> list_devices(const OrvoLibrary& library) {
    DeviceInfo* records = nullptr;
    std::uint32_t count = 0;
    // If the call reports no devices, `count` stays 0: the loop does nothing and `records` is
    // passed back as it stands.
    library.get_devices(&records, &count);
    std::vector<ListedDevice> devices;
    for (std::uint32_t i = 0; i < count; ++i) {
        const DeviceInfo& r = records[i];
        // Fields are copied into `std::string`s here because the block is freed two lines below.
        devices.push_back({r.type, r.backend, r.vendor, r.name, r.vendor_id, r.driver_outdated != 0});
    }
    library.free_devices(records);
    return devices;
}

const char* device_type_name(std::uint32_t type) {
    switch (type) {
        case DEVICE_TYPE_NATIVE_CPU: return "Cpu";
        // Processors other than the host processor have no natural name; this one carries the
        // hash the library expects for them.
        case DEVICE_TYPE_CPU: return "OtherCpudkgnukfa";
        case DEVICE_TYPE_INTEGRATED_GPU: return "GpuIntegrated";
        case DEVICE_TYPE_DISCRETE_GPU: return "GpuDiscrete";
        case DEVICE_TYPE_OTHER: return "Accelerator";
        default: return "";
    }
}

namespace {
const char* type_label(std::uint32_t type) {
    switch (type) {
        case DEVICE_TYPE_NATIVE_CPU: return "host CPU";
        case DEVICE_TYPE_CPU: return "CPU";
        case DEVICE_TYPE_INTEGRATED_GPU: return "integrated GPU";
        case DEVICE_TYPE_DISCRETE_GPU: return "discrete GPU";
        case DEVICE_TYPE_OTHER: return "other";
        default: return "?";
    }
}
}  // namespace

std::string device_spec(const ListedDevice& d) {
    // Joins five fields with '/', for example "GpuDiscrete/level_zero/<vendor>/<name>/<vendor
    // id>". An unknown type yields an empty first field.
    return std::string(device_type_name(d.type)) + "/" + d.backend + "/" + d.vendor + "/" + d.name + "/" + d.vendor_id;
}

void print_device_table(const std::vector<ListedDevice>& devices) {
    std::printf("%-3s %-15s %-11s %-14s %-48s %-9s %s\n", "#", "type", "backend", "vendor", "name", "vendor id",
                "driver");
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const ListedDevice& d = devices[i];
        std::printf("%-3zu %-15s %-11s %-14s %-48s %-9s %s\n", i, type_label(d.type), d.backend.c_str(),
                    d.vendor.c_str(), d.name.c_str(), d.vendor_id.c_str(), d.driver_outdated ? "outdated" : "ok");
    }
    if (devices.empty()) std::printf("(no usable device)\n");
}

std::optional<std::string> choose_device_spec(const std::vector<ListedDevice>& devices, const std::string& choice) {
    // "cpu" is returned without checking the list.
    if (choice == "cpu") return choice;
    std::size_t index = 0;
    if (!choice.empty()) {
        char* end = nullptr;
        const unsigned long parsed = std::strtoul(choice.c_str(), &end, 10);
        // A trailing non-digit, as in "2x", leaves `end` on 'x' and rejects the choice.
        if (*end != '\0') return std::nullopt;
        index = parsed;
    }
    // An empty choice means index 0, which gives nothing when the list is empty.
    if (index >= devices.size()) return std::nullopt;
    return device_spec(devices[index]);
}
