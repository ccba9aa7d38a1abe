#pragma once
// Aligned host memory for buffers and USM.
#include <cstddef>

namespace sycl::detail {

// bytes of memory aligned to alignment (a power of two, at least 64 is used); nullptr on failure
// or when bytes exceeds the machine's physical memory.
void* aligned_host_alloc(std::size_t alignment, std::size_t bytes) noexcept;
void aligned_host_free(void* p) noexcept;

}  // namespace sycl::detail
