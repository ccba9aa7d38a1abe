// The device scan's building blocks, reachable for the library's own tests.
#pragma once

#include "runtime/device_info.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>
#include <vector>

// Runs c = a + b (1 + 2) on the device in a queue of its own; true when c holds 3. A failed
// attempt (any exception) is tried once more; a wrong value is not.
bool test_device(const sycl::device& device);

// The block the host receives: the 64-bit count, then the records, each a duplicate of one of
// `records`. Returns the address of the first record (just past the count when there is none).
DeviceInfo* make_device_block(const std::vector<DeviceRecord>& records);

// Releases a block made by make_device_block, given its first record; null does nothing.
void free_device_block(DeviceInfo* first) noexcept;
