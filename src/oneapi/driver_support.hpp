// The oneAPI deliverable's driver gates: the oldest Level Zero and Intel OpenCL graphics drivers
// the library accepts.
#pragma once

#include <sycl/sycl.hpp>

// Level Zero drivers from version 1.3 on (major above 1, or major 1 and minor at least this).
inline constexpr int minimum_level_zero_minor = 3;
// Intel graphics drivers on OpenCL from build 101.4313 on (third and fourth fields of the
// version text).
inline constexpr int minimum_intel_opencl_build = 101;
inline constexpr int minimum_intel_opencl_revision = 4313;

// False for a Level Zero device whose driver is older than 1.3 (an empty version, or one without
// "."), and for an Intel graphics device on OpenCL other than a discrete one whose driver is older
// than 101.4313; true for every other device. A version field that should be a number and is not
// (no digits, beyond 32 bits, missing) throws std::invalid_argument or std::out_of_range.
bool is_driver_supported(const sycl::device& device);

// A device of device type GPU without host-unified memory: what the gates and the type codes of
// this deliverable call a discrete graphics processor.
bool is_discrete_graphics(const sycl::device& device);
