#pragma once
// Injected kernel faults (see hostsycl/control.hpp): the next kernels may throw or compute nothing.
#include <sycl/detail/export.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

enum class kernel_fault_action : int { run, skip, fail };

// Consumes one pending kernel fault, if any, and says what to do with the next kernel.
HOSTSYCL_API kernel_fault_action take_kernel_fault() noexcept;
// Throws the exception of a kernel fault taken with kernel_fault_action::fail.
[[noreturn]] HOSTSYCL_API void throw_kernel_fault();

HOSTSYCL_NAMESPACE_END  // sycl::detail
