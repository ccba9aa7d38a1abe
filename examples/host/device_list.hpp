// The device list of GetDevices, shown as a table, and the DeviceSpec of a chosen device.
#pragma once

#include "orvo_library.hpp"

#include <optional>
#include <string>
#include <vector>

struct ListedDevice {
    std::uint32_t type;
    std::string backend, vendor, name, vendor_id;
    bool driver_outdated;
};

// Calls GetDevices, copies the records and gives the block back with FreeDevices.
std::vector<ListedDevice> list_devices(const OrvoLibrary& library);

void print_device_table(const std::vector<ListedDevice>& devices);

// The type name the library reads from the first field of a DeviceSpec.
const char* device_type_name(std::uint32_t type);

// "type/backend/vendor/name/vendor_id".
std::string device_spec(const ListedDevice& device);

// The DeviceSpec for --device: "cpu" as it stands, an index into the list, or (empty) the
// first listed device. Nothing when the choice names no device.
std::optional<std::string> choose_device_spec(const std::vector<ListedDevice>& devices, const std::string& choice);
