#include "memory.hpp"

#include <cstdlib>

#include "runtime_state.hpp"

namespace sycl::detail {

void* aligned_host_alloc(std::size_t alignment, std::size_t bytes) noexcept {
  if (alignment < 64) alignment = 64;
  if ((alignment & (alignment - 1)) != 0) return nullptr;
  if (bytes == 0 || bytes > physical_memory_bytes()) return nullptr;
  void* p = nullptr;
  if (posix_memalign(&p, alignment, bytes) != 0) return nullptr;
  return p;
}

void aligned_host_free(void* p) noexcept { std::free(p); }

}  // namespace sycl::detail
