// The device layer's copy of the host callbacks: written only by CreateSyclQueue; the device
// scan's messages, the device exports' error texts and every queue's asynchronous errors go
// through it.
#pragma once

#include <orvo/common.h>

#include <string>

HostCallbacks& device_file_callbacks() noexcept;

// Sends a text through the error slot of the device layer's copy.
void report_device_error(const std::string& message);

// Sends a text through the info slot of the device layer's copy.
void report_device_info(const std::string& message);
