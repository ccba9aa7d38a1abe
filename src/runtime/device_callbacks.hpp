// The device layer's copy of the host callbacks: written only by CreateSyclQueue; the device
// scan's messages, the device exports' error texts and every queue's asynchronous errors go
// through it. One copy for the whole process (a queue made on one thread reports its errors on
// whichever thread waits for it), so it is read and written under a lock.
#pragma once

#include <orvo/common.h>

#include <string>

// Replaces the copy with the host's record.
void store_device_callbacks(const HostCallbacks& callbacks) noexcept;

// The record stored last (the do-nothing functions before any).
HostCallbacks device_callbacks() noexcept;

// Sends a text through the error slot of the device layer's copy.
void report_device_error(const std::string& message);

// Sends a text through the info slot of the device layer's copy.
void report_device_info(const std::string& message);
