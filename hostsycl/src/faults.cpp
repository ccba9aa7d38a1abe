// Injected kernel faults and the runtime's checks that abort.
#include <cstdio>
#include <cstdlib>

#include <sycl/detail/bounds.hpp>
#include <sycl/detail/kernel_fault.hpp>
#include <sycl/detail/namespace.hpp>

#include "runtime_state.hpp"

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

kernel_fault_action take_kernel_fault() noexcept {
  // A relaxed load skips the mutex when no faults are armed. The count is checked again under the
  // lock because another thread may have taken the last fault meanwhile.
  runtime_state& s = state();
  if (s.kernel_faults_left.load(std::memory_order_relaxed) == 0) return kernel_fault_action::run;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.kernel_faults_left == 0) return kernel_fault_action::run;
  // kernel_after lets that many launches run first. With kernels=2 and kernel_after=1, launches go
  // run, fault, fault, run.
  if (s.kernel_faults_after > 0) {
    --s.kernel_faults_after;
    return kernel_fault_action::run;
  }
  --s.kernel_faults_left;
  return s.kernel_fault_kind == hostsycl::control::kernel_fault_kind::skip ? kernel_fault_action::skip
                                                                          : kernel_fault_action::fail;
}

void throw_kernel_fault() {
  runtime_state& s = state();
  fault f;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // The fault is copied under the lock and thrown after the lock is released. A kind of none is
    // then thrown as a sycl error.
    f = s.kernel_fault;
  }
  if (f.kind == fault_kind::none) f.kind = fault_kind::sycl_error;
  throw_fault(f);
}

// Prints the failing index and its limit, then aborts instead of throwing.
void bounds_failure(const char* what, std::size_t index, std::size_t limit) {
  std::fprintf(stderr, "hostsycl: %s %zu out of range (limit %zu)\n", what, index, limit);
  std::abort();
}

HOSTSYCL_NAMESPACE_END  // sycl::detail
