#pragma once
// The floating-point environment of kernels: every work item runs with round-to-nearest, denormal
// inputs and results kept (no flush-to-zero, no denormals-are-zero) and every exception masked,
// whatever the submitting thread has set. The submitting thread gets its own environment back
// when the launch returns.
#include <cfenv>

#include <sycl/detail/export.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

// Holds the standard environment on the calling thread for its lifetime.
class HOSTSYCL_API standard_fp_scope {
 public:
  standard_fp_scope() noexcept;
  ~standard_fp_scope();
  standard_fp_scope(const standard_fp_scope&) = delete;
  standard_fp_scope& operator=(const standard_fp_scope&) = delete;

 private:
  std::fenv_t saved_{};
  bool changed_ = false;
};

// Sets the standard environment on the calling thread (a pool worker, before it runs items).
HOSTSYCL_API void enter_standard_fp() noexcept;

HOSTSYCL_NAMESPACE_END  // sycl::detail
