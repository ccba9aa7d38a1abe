#pragma once
// The function objects of group algorithms and reductions. Each has a transparent void form.
// minimum and maximum pick like std::min and std::max: the first argument unless the second is
// strictly smaller (larger), so a NaN already held is kept and a NaN offered is passed over.
#include <type_traits>
#include <utility>

#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

#define HOSTSYCL_BINARY_FUNCTION(NAME, EXPR)                                              \
  template <typename T = void>                                                            \
  struct NAME {                                                                           \
    T operator()(const T& x, const T& y) const { return EXPR; }                           \
  };                                                                                      \
  template <>                                                                             \
  struct NAME<void> {                                                                     \
    using is_transparent = void;                                                          \
    template <typename T, typename U>                                                     \
    auto operator()(T&& x, U&& y) const -> std::decay_t<decltype(EXPR)> { return EXPR; }\
  };

HOSTSYCL_BINARY_FUNCTION(plus, x + y)
HOSTSYCL_BINARY_FUNCTION(multiplies, x * y)
HOSTSYCL_BINARY_FUNCTION(bit_and, x & y)
HOSTSYCL_BINARY_FUNCTION(bit_or, x | y)
HOSTSYCL_BINARY_FUNCTION(bit_xor, x ^ y)
HOSTSYCL_BINARY_FUNCTION(logical_and, x && y)
HOSTSYCL_BINARY_FUNCTION(logical_or, x || y)
HOSTSYCL_BINARY_FUNCTION(minimum, (y < x) ? y : x)
HOSTSYCL_BINARY_FUNCTION(maximum, (x < y) ? y : x)

#undef HOSTSYCL_BINARY_FUNCTION

HOSTSYCL_NAMESPACE_END  // sycl
