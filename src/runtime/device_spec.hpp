// Reading a DeviceSpec: "cpu", or five fields joined by "/" (type name, backend, vendor, name,
// vendor identifier) built from a listed DeviceInfo record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// h = 5385, then h = h * 33 + c for each byte c taken as a signed 8-bit value, modulo 2^32.
constexpr std::uint32_t type_name_hash(std::string_view text) noexcept {
    std::uint32_t h = 5385u;
    for (char c : text) h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    return h;
}

// The DeviceType code a type name stands for, by its hash; 0 (no device) for any other name
// and for an empty one. The host's names: "Cpu" 1, "GpuIntegrated" 3, "GpuDiscrete" 4,
// "Accelerator" 5; code 2 is reached by its hash alone.
std::uint32_t device_type_code(std::string_view type_name) noexcept;

// Cuts at every "/": k separators give k + 1 fields, empty ones kept.
std::vector<std::string> split_device_spec(std::string_view spec);
