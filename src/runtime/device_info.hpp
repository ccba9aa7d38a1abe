// The library's owning view of a host-visible DeviceInfo record: each of the five texts is its
// own allocation from the C runtime's heap (strdup), released with free.
#pragma once

#include "runtime/device_texts.hpp"

#include <orvo/devices.h>

#include <sycl/sycl.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

// Owns the texts of one DeviceInfo. Layout-identical to DeviceInfo (its only member), so an
// array of records can be handed to the host as an array of DeviceInfo.
class DeviceRecord {
public:
    // Empty state: the five texts are null (type and the flag bytes are 0).
    DeviceRecord() noexcept;
    // Every non-null text is duplicated, a null one stays null; type and the two flags are copied.
    DeviceRecord(const DeviceRecord& other);
    // Releases this record's texts first; assigning a record to itself changes nothing.
    DeviceRecord& operator=(const DeviceRecord& other);
    DeviceRecord(DeviceRecord&& other) noexcept;
    DeviceRecord& operator=(DeviceRecord&& other) noexcept;
    // Frees reserved, backend, vendor, name, vendor_id in that order.
    ~DeviceRecord();

    DeviceInfo info;

    // The record whose `info` member is at `info` (pointer-interconvertible: first and only member).
    static DeviceRecord* from_info(DeviceInfo* info) noexcept { return reinterpret_cast<DeviceRecord*>(info); }

private:
    void release() noexcept;
};

static_assert(std::is_standard_layout_v<DeviceInfo> && std::is_standard_layout_v<DeviceRecord>);
static_assert(sizeof(DeviceRecord) == sizeof(DeviceInfo) && alignof(DeviceRecord) == alignof(DeviceInfo));

// A record of fresh copies: reserved empty, the type code, the backend text, the device's texts,
// reserved_flag 0 and the driver flag.
DeviceRecord make_device_record(std::uint32_t type, const std::string& backend, const DeviceTexts& texts,
                                bool driver_outdated);

// A zero-terminated copy on the C runtime's heap (null stays null); std::bad_alloc when none can be had.
char* duplicate_device_text(const char* text);

// Describes one device of the runtime; each deliverable has its own (driver gate, type codes):
// src/runtime/device_info.cpp for Orvo.AdaptiveCpp, src/oneapi/device_info.cpp for Orvo.oneAPI.
// Every query runs before any text is allocated, so an exception (a failing device query, or a
// driver text that cannot be read: std::invalid_argument / std::out_of_range, and only then)
// leaves nothing behind.
DeviceRecord make_device_info(const sycl::device& device);

// Lowest driver numbers the AdaptiveCpp deliverable accepts.
inline constexpr int minimum_cuda_driver = 12040;
inline constexpr int minimum_hip_driver = 60033231;
