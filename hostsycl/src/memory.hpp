#pragma once
// Aligned host memory for buffers and USM.
#include <cstddef>

#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

// bytes of memory aligned to alignment (a power of two, at least 64 is used); nullptr on failure
// or when bytes exceeds the machine's physical memory.
void* aligned_host_alloc(std::size_t alignment, std::size_t bytes) noexcept;
void aligned_host_free(void* p) noexcept;

HOSTSYCL_NAMESPACE_END  // sycl::detail
