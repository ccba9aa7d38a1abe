#pragma once
// Where the calling thread is: inside a command group, inside a kernel. Used by the strict
// accessor mode, in which asking a device accessor for its pointer inside a command group but
// outside its kernel throws, as a device compiler would refuse such code.
#include <sycl/detail/export.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

// On with HOSTSYCL_STRICT_ACCESSORS=1 in the environment when the runtime loads, or through
// hostsycl::control::set_strict_accessors.
HOSTSYCL_API extern bool strict_accessors;

HOSTSYCL_API void enter_command_group() noexcept;
HOSTSYCL_API void leave_command_group() noexcept;
HOSTSYCL_API void enter_kernel() noexcept;
HOSTSYCL_API void leave_kernel() noexcept;
// Throws errc::invalid when the calling thread is inside a command group and not inside one of
// its kernels.
HOSTSYCL_API void check_pointer_in_kernel(const char* what);

// Marks a scope, only in strict mode.
struct command_group_scope {
  bool on = strict_accessors;
  command_group_scope() noexcept {
    if (on) enter_command_group();
  }
  ~command_group_scope() {
    if (on) leave_command_group();
  }
  command_group_scope(const command_group_scope&) = delete;
  command_group_scope& operator=(const command_group_scope&) = delete;
};
struct kernel_scope {
  bool on = strict_accessors;
  kernel_scope() noexcept {
    if (on) enter_kernel();
  }
  ~kernel_scope() {
    if (on) leave_kernel();
  }
  kernel_scope(const kernel_scope&) = delete;
  kernel_scope& operator=(const kernel_scope&) = delete;
};

HOSTSYCL_NAMESPACE_END  // sycl::detail
