// The strict accessor mode's record of where each thread is.
#include <sycl/detail/kernel_scope.hpp>

#include <cstdlib>
#include <cstring>
#include <string>

#include <sycl/detail/namespace.hpp>
#include <sycl/exception.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)
namespace {

// Depths, not flags, so that nested entries balance: each enter must be paired with its leave on
// the same thread, or later checks on that thread see a stale depth.
thread_local int command_group_depth = 0;
thread_local int kernel_depth = 0;

bool strict_from_environment() {
  const char* v = std::getenv("HOSTSYCL_STRICT_ACCESSORS");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

}  // namespace

// Read once, during static initialization; only the exact value "1" turns it on, so "true" or "01"
// leave it off.
bool strict_accessors = strict_from_environment();

void enter_command_group() noexcept { ++command_group_depth; }
void leave_command_group() noexcept { --command_group_depth; }
void enter_kernel() noexcept { ++kernel_depth; }
void leave_kernel() noexcept { --kernel_depth; }

// Throws only while the thread is inside a command group but not inside a kernel; with no command
// group open (depth 0) it never throws.
void check_pointer_in_kernel(const char* what) {
  if (command_group_depth > 0 && kernel_depth == 0)
    throw exception(make_error_code(errc::invalid),
                    std::string(what) + " of a device accessor asked for outside its kernel");
}

HOSTSYCL_NAMESPACE_END  // sycl::detail
