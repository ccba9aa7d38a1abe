/*
 * Provides the one to three size_t components shared by range and id, along with indexing,
 * equality and element-wise arithmetic. Derived passes itself as the second template argument, so
 * the friend operators take and return Derived, and the sum of two ranges is a range. Component
 * access goes through HOSTSYCL_CHECK_INDEX, which aborts on a dimension outside [0, D) only when
 * bounds checks are built in.
 */
#pragma once
// The common storage and element-wise operators of range<D> and id<D>.
#include <cstddef>

#include <sycl/detail/bounds.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

template <int D, typename Derived>
class array_base {
  // Outside 1 to 3, the type fails to compile, not at run time.
  static_assert(D >= 1 && D <= 3, "1 to 3 dimensions");

 public:
  constexpr std::size_t get(int dimension) const {
    HOSTSYCL_CHECK_INDEX("dimension", dimension, D);
    return v_[dimension];
  }
  // The mutable overload returns a reference, so range[1] = 5 writes the component directly.
  constexpr std::size_t& operator[](int dimension) {
    HOSTSYCL_CHECK_INDEX("dimension", dimension, D);
    return v_[dimension];
  }
  constexpr std::size_t operator[](int dimension) const {
    HOSTSYCL_CHECK_INDEX("dimension", dimension, D);
    return v_[dimension];
  }

  // Compares components in dimension order and returns at the first that differs.
  friend constexpr bool operator==(const Derived& a, const Derived& b) {
    for (int i = 0; i < D; ++i)
      if (a.v_[i] != b.v_[i]) return false;
    return true;
  }
  friend constexpr bool operator!=(const Derived& a, const Derived& b) { return !(a == b); }

// Each use defines five friends: Derived op Derived, Derived op scalar, scalar op Derived, and the
// two compound assignments. The scalar is applied to every component, and its position is kept, so
// 10 - id{1, 2} gives {9, 8}. Results begin as a copy of the Derived operand, so the result is
// Derived. The arithmetic is size_t, so id{1, 2} - 3 wraps around to very large values.
#define HOSTSYCL_ARRAY_OP(op)                                                                    \
  friend constexpr Derived operator op(const Derived& a, const Derived& b) {                    \
    Derived r = a;                                                                               \
    for (int i = 0; i < D; ++i) r.v_[i] = a.v_[i] op b.v_[i];                                    \
    return r;                                                                                    \
  }                                                                                              \
  friend constexpr Derived operator op(const Derived& a, std::size_t b) {                       \
    Derived r = a;                                                                               \
    for (int i = 0; i < D; ++i) r.v_[i] = a.v_[i] op b;                                          \
    return r;                                                                                    \
  }                                                                                              \
  friend constexpr Derived operator op(std::size_t a, const Derived& b) {                       \
    Derived r = b;                                                                               \
    for (int i = 0; i < D; ++i) r.v_[i] = a op b.v_[i];                                          \
    return r;                                                                                    \
  }                                                                                              \
  friend constexpr Derived& operator op##=(Derived& a, const Derived& b) {                      \
    for (int i = 0; i < D; ++i) a.v_[i] = a.v_[i] op b.v_[i];                                    \
    return a;                                                                                    \
  }                                                                                              \
  friend constexpr Derived& operator op##=(Derived& a, std::size_t b) {                         \
    for (int i = 0; i < D; ++i) a.v_[i] = a.v_[i] op b;                                          \
    return a;                                                                                    \
  }
  // For example, range<2>{4, 6} / 2 gives {2, 3}, and {4, 6} % {3, 4} gives {1, 2}.
  HOSTSYCL_ARRAY_OP(+)
  HOSTSYCL_ARRAY_OP(-)
  HOSTSYCL_ARRAY_OP(*)
  HOSTSYCL_ARRAY_OP(/)
  HOSTSYCL_ARRAY_OP(%)
  HOSTSYCL_ARRAY_OP(<<)
  HOSTSYCL_ARRAY_OP(>>)
  HOSTSYCL_ARRAY_OP(&)
  HOSTSYCL_ARRAY_OP(|)
  HOSTSYCL_ARRAY_OP(^)
#undef HOSTSYCL_ARRAY_OP

 protected:
  // Zero-initialised, so a default-constructed id is the origin and a default range has no
  // elements.
  std::size_t v_[D] = {};
};

HOSTSYCL_NAMESPACE_END  // sycl::detail
