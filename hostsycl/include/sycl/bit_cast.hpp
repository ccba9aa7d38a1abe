#pragma once
// sycl::bit_cast: the object representation of a value read as another type of the same size.
#include <type_traits>

#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

template <typename To, typename From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From), "bit_cast needs types of the same size");
  static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>,
                "bit_cast needs trivially copyable types");
  return __builtin_bit_cast(To, from);
}

HOSTSYCL_NAMESPACE_END  // sycl
