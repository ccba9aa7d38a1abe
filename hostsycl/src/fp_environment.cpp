#include <sycl/detail/fp_environment.hpp>
#include <sycl/detail/namespace.hpp>

#include <cstdint>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

namespace {

// Whether the thread's environment is already the standard one; reading the two control words is
// much cheaper than saving and loading the whole environment.
bool is_standard() noexcept {
#if defined(__x86_64__)
  std::uint16_t x87 = 0;
  __asm__ volatile("fnstcw %0" : "=m"(x87));
  const std::uint32_t sse = __builtin_ia32_stmxcsr();
  // x87: exceptions masked, extended precision, round to nearest. SSE: exceptions masked, round to
  // nearest, no flush-to-zero (bit 15), no denormals-are-zero (bit 6). Status flags are ignored.
  return (x87 & 0x0F3Fu) == 0x033Fu && (sse & 0xFFC0u) == 0x1F80u;
#else
  return false;
#endif
}

}  // namespace

standard_fp_scope::standard_fp_scope() noexcept {
  if (is_standard()) return;
  changed_ = std::fegetenv(&saved_) == 0;
  std::fesetenv(FE_DFL_ENV);
}

standard_fp_scope::~standard_fp_scope() {
  if (changed_) std::fesetenv(&saved_);
}

void enter_standard_fp() noexcept {
  if (!is_standard()) std::fesetenv(FE_DFL_ENV);
}

HOSTSYCL_NAMESPACE_END  // sycl::detail
