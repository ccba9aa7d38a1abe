// What each deliverable's device layer decides for itself. The device scan, queue creation and
// device queries of src/runtime/ are shared; each deliverable links one definition of these,
// with make_device_info (device_info.hpp) and backend_text (device_texts.hpp):
// src/runtime/device_rules.cpp for Orvo.AdaptiveCpp, src/oneapi/device_rules.cpp for Orvo.oneAPI.
#pragma once

#include <sycl/sycl.hpp>

#include <string_view>

// The scan's first message, e.g. "Device scan started (AdaptiveCpp)".
extern const char* const device_scan_started_message;

// False for a device that the scan passes over before forming its key (never listed, never
// recorded as rejected).
bool takes_part_in_scan(const sycl::device& device);

// The checks before the device is described; false rejects its key.
bool has_required_capabilities(const sycl::device& device);

// The checks between the description and the kernel test of a device with a current driver;
// false rejects its key.
bool passes_architecture_check(const sycl::device& device);

// True for a DeviceSpec backend field that gets no queue, without any device looked at.
bool refuses_backend(std::string_view backend);
