#pragma once
// Index checks of accessors and index types, active in debug builds (HOSTSYCL_BOUNDS_CHECKS).
#include <cstddef>

#include <sycl/detail/export.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

// Prints what went wrong and aborts: an out-of-range index is a programming error.
[[noreturn]] HOSTSYCL_API void bounds_failure(const char* what, std::size_t index, std::size_t limit);

HOSTSYCL_NAMESPACE_END  // sycl::detail

#if defined(HOSTSYCL_BOUNDS_CHECKS)
#define HOSTSYCL_CHECK_INDEX(what, index, limit)                                   \
  do {                                                                             \
    if (!(static_cast<std::size_t>(index) < static_cast<std::size_t>(limit)))      \
      ::sycl::detail::bounds_failure((what), static_cast<std::size_t>(index),      \
                                     static_cast<std::size_t>(limit));             \
  } while (false)
#else
#define HOSTSYCL_CHECK_INDEX(what, index, limit) \
  do {                                           \
  } while (false)
#endif
