// Texts that describe a device to the host: its backend, its name as messages show it, and
// whether it is a discrete graphics processor. The processor identification that replaces the
// runtime's placeholder texts of its host-processor device comes with them.
#pragma once

#include "runtime/processor_identification.hpp"

#include <sycl/sycl.hpp>

#include <string>

// The backend's text in records and messages. Each deliverable has its own table
// (src/runtime/backend_text.cpp, src/oneapi/backend_text.cpp).
std::string backend_text(sycl::backend backend);
std::string backend_name(const sycl::device& device);

// The vendor, name and vendor identifier (decimal) of a device, the runtime's placeholder texts
// of its host-processor device ("AdaptiveCpp OpenMP host device", "the AdaptiveCpp project")
// replaced by the processor's brand and vendor texts, untrimmed. Both deliverables use it.
struct DeviceTexts {
    std::string vendor, name, vendor_id;
};
DeviceTexts read_device_texts(const sycl::device& device);

// The runtime's name of the queue's device, with the host device's older placeholder name
// "hipSYCL OpenMP host device" replaced by the processor brand text.
std::string device_name(const sycl::queue& queue);

// A graphics processor without host-unified memory whose runtime name does not contain "Graphics";
// in Orvo.oneAPI every graphics processor without host-unified memory, whatever its name.
bool is_discrete_gpu(const sycl::device& device);
