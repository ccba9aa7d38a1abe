/*
 * Defines sycl::vec as a fixed array of N elements, stored in 4 slots when N is 3 and aligned to
 * the byte size of that storage, with element accessors, read-only swizzles, element-wise
 * conversion and byte reinterpretation. Two macros generate the arithmetic, bitwise and comparison
 * operators as hidden friends that loop over the N elements; forms taking a scalar T first
 * broadcast it into a vec. Comparisons produce a vector of same-size signed integers holding -1 or
 * 0. A deduction guide and common aliases follow, and static_asserts pin the 3-element layout.
 */
#pragma once
// sycl::vec<T, N>: a small vector of 1, 2, 3, 4, 8 or 16 elements. A 3-element vector occupies
// the storage of 4 elements (16 bytes for 32-bit elements) and is aligned like it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

template <typename T, int N>
class vec;

namespace detail {

// Recognises vec types after stripping cv qualifiers; the constructor and put use it to tell
// vector arguments from scalars.
template <typename T>
struct is_vec : std::false_type {};
template <typename T, int N>
struct is_vec<vec<T, N>> : std::true_type {};
template <typename T>
inline constexpr bool is_vec_v = is_vec<std::remove_cv_t<T>>::value;

// The signed integer of the same size: the element type of comparison results.
template <typename T>
using rel_t = std::conditional_t<
    sizeof(T) == 1, std::int8_t,
    std::conditional_t<sizeof(T) == 2, std::int16_t, std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>>>;

// How many elements an argument adds to the variadic constructor: size() for a vec, 1 for anything
// else, so vec<float,4>(float2, 1.f, 2.f) sums 2 + 1 + 1 = 4.
template <typename T>
constexpr int element_count() {
  if constexpr (is_vec_v<T>)
    return T::size();
  else
    return 1;
}

}  // namespace detail

// Alignment equals the storage's byte size, 16 for float3 and float4, 8 for float2, so sizeof(vec)
// is exactly sizeof(T) * storage with no tail padding.
template <typename T, int N>
class alignas(sizeof(T) * (N == 3 ? 4 : N)) vec {
  static_assert(N == 1 || N == 2 || N == 3 || N == 4 || N == 8 || N == 16, "vec of 1, 2, 3, 4, 8 or 16");
  // The slot count of v_; the fourth slot of a 3-element vector is zeroed by the constructors and
  // skipped by every element loop, which stops at N.
  static constexpr int storage = N == 3 ? 4 : N;

 public:
  using element_type = T;
  using value_type = T;

  // v_{} zeroes every slot, the padding slot of 3-element vectors included.
  constexpr vec() : v_{} {}
  // Explicit, so a bare T never turns into a vec implicitly; the operators taking a T broadcast it
  // themselves.
  constexpr explicit vec(const T& s) : v_{} {
    for (int i = 0; i < N; ++i) v_[i] = s;
  }
  // N elements given as scalars and vectors, e.g. vec<float,3>(xy, z).
  template <typename... Args,
            std::enable_if_t<(sizeof...(Args) > 1) && ((detail::element_count<Args>() + ...) == N), int> = 0>
  constexpr vec(const Args&... args) : v_{} {
    // i is the next slot to fill; the comma fold calls put for each argument left to right and
    // each call advances i by that argument's element count. The sizeof...(Args) > 1 condition
    // sends a lone scalar to the explicit constructor and a lone vec to the copy constructor.
    int i = 0;
    (put(i, args), ...);
  }
  constexpr vec(const vec&) = default;
  constexpr vec& operator=(const vec&) = default;
  // Broadcasts s into the N elements and leaves the padding slot as it was.
  constexpr vec& operator=(const T& s) {
    for (int i = 0; i < N; ++i) v_[i] = s;
    return *this;
  }

  static constexpr std::size_t size() noexcept { return N; }
  static constexpr std::size_t get_count() noexcept { return N; }
  // Counts storage, not elements: float3 reports 3 from size() but 16 from byte_size().
  static constexpr std::size_t byte_size() noexcept { return sizeof(T) * storage; }
  static constexpr std::size_t get_size() noexcept { return byte_size(); }

  // No bounds check; i must be in [0, N).
  constexpr T& operator[](int i) { return v_[i]; }
  constexpr const T& operator[](int i) const { return v_[i]; }

  constexpr T& x() { return v_[0]; }
  constexpr const T& x() const { return v_[0]; }
  // The M = N default makes each accessor a template so enable_if can remove it: y() and g() need
  // 2 elements, z() and b() need 3, w() and a() need 4.
  template <int M = N, std::enable_if_t<(M >= 2), int> = 0>
  constexpr T& y() { return v_[1]; }
  template <int M = N, std::enable_if_t<(M >= 2), int> = 0>
  constexpr const T& y() const { return v_[1]; }
  template <int M = N, std::enable_if_t<(M >= 3), int> = 0>
  constexpr T& z() { return v_[2]; }
  template <int M = N, std::enable_if_t<(M >= 3), int> = 0>
  constexpr const T& z() const { return v_[2]; }
  template <int M = N, std::enable_if_t<(M >= 4), int> = 0>
  constexpr T& w() { return v_[3]; }
  template <int M = N, std::enable_if_t<(M >= 4), int> = 0>
  constexpr const T& w() const { return v_[3]; }
  constexpr T& r() { return x(); }
  constexpr const T& r() const { return x(); }
  template <int M = N, std::enable_if_t<(M >= 2), int> = 0>
  constexpr T& g() { return v_[1]; }
  template <int M = N, std::enable_if_t<(M >= 2), int> = 0>
  constexpr const T& g() const { return v_[1]; }
  template <int M = N, std::enable_if_t<(M >= 3), int> = 0>
  constexpr T& b() { return v_[2]; }
  template <int M = N, std::enable_if_t<(M >= 3), int> = 0>
  constexpr const T& b() const { return v_[2]; }
  template <int M = N, std::enable_if_t<(M >= 4), int> = 0>
  constexpr T& a() { return v_[3]; }
  template <int M = N, std::enable_if_t<(M >= 4), int> = 0>
  constexpr const T& a() const { return v_[3]; }

  // A new vector of the chosen elements (read-only swizzle).
  template <int... Is>
  constexpr vec<T, sizeof...(Is)> swizzle() const {
    // Builds the result through the element constructor, e.g. swizzle<2, 0>() of (a, b, c) gives
    // (c, a); a single index goes through the scalar constructor into vec<T, 1>.
    return vec<T, sizeof...(Is)>(v_[Is]...);
  }
  constexpr vec<T, 2> xy() const { return swizzle<0, 1>(); }
  template <int M = N, std::enable_if_t<(M >= 3), int> = 0>
  constexpr vec<T, 2> xz() const { return swizzle<0, 2>(); }
  template <int M = N, std::enable_if_t<(M >= 3), int> = 0>
  constexpr vec<T, 2> yz() const { return swizzle<1, 2>(); }
  template <int M = N, std::enable_if_t<(M >= 3), int> = 0>
  constexpr vec<T, 3> xyz() const { return swizzle<0, 1, 2>(); }

  // Element-wise conversion (C++ conversion rules; rounding modes other than the default are not offered).
  template <typename U>
  constexpr vec<U, N> convert() const {
    // Each element goes through static_cast, so float to int truncates toward zero: 2.7f gives 2
    // and -2.7f gives -2. The padding slot of r stays zero.
    vec<U, N> r;
    for (int i = 0; i < N; ++i) r[i] = static_cast<U>(v_[i]);
    return r;
  }
  // The same bytes seen as another vector type of equal size.
  template <typename V>
  V as() const {
    static_assert(sizeof(V) == sizeof(vec), "as() needs a vector of the same size");
    V r;
    // Copies sizeof(V) bytes, which for a 3-element source include the padding slot, so float3 as
    // int4 gives the bit patterns of the three floats plus that slot.
    std::memcpy(static_cast<void*>(&r), this, sizeof(V));
    return r;
  }

  // --- operators -------------------------------------------------------------------------------
#define HOSTSYCL_VEC_BINARY(op, cond)                                                    \
  template <typename U = T, std::enable_if_t<cond, int> = 0>                             \
  friend constexpr vec operator op(const vec& a, const vec& b) {                         \
    vec r;                                                                               \
    for (int i = 0; i < N; ++i) r.v_[i] = static_cast<T>(a.v_[i] op b.v_[i]);            \
    return r;                                                                            \
  }                                                                                      \
  template <typename U = T, std::enable_if_t<cond, int> = 0>                             \
  friend constexpr vec operator op(const vec& a, const T& s) {                           \
    return a op vec(s);                                                                  \
  }                                                                                      \
  template <typename U = T, std::enable_if_t<cond, int> = 0>                             \
  friend constexpr vec operator op(const T& s, const vec& b) {                           \
    return vec(s) op b;                                                                  \
  }                                                                                      \
  template <typename U = T, std::enable_if_t<cond, int> = 0>                             \
  friend constexpr vec& operator op##=(vec& a, const vec& b) {                           \
    a = a op b;                                                                          \
    return a;                                                                            \
  }                                                                                      \
  template <typename U = T, std::enable_if_t<cond, int> = 0>                             \
  friend constexpr vec& operator op##=(vec& a, const T& s) {                             \
    a = a op vec(s);                                                                     \
    return a;                                                                            \
  }
  // Each expansion defines vec-vec, vec-scalar, scalar-vec and both compound forms, the scalar
  // ones through vec(s). The U = T default makes cond a substitution check, so %, bitwise and
  // shift operators exist only for integral T. Results are cast back to T after integral
  // promotion: for unsigned char, 200 + 100 is computed as int 300 and stored as 44.
  HOSTSYCL_VEC_BINARY(+, true)
  HOSTSYCL_VEC_BINARY(-, true)
  HOSTSYCL_VEC_BINARY(*, true)
  HOSTSYCL_VEC_BINARY(/, true)
  HOSTSYCL_VEC_BINARY(%, std::is_integral_v<U>)
  HOSTSYCL_VEC_BINARY(&, std::is_integral_v<U>)
  HOSTSYCL_VEC_BINARY(|, std::is_integral_v<U>)
  HOSTSYCL_VEC_BINARY(^, std::is_integral_v<U>)
  HOSTSYCL_VEC_BINARY(<<, std::is_integral_v<U>)
  HOSTSYCL_VEC_BINARY(>>, std::is_integral_v<U>)
#undef HOSTSYCL_VEC_BINARY

  friend constexpr vec operator-(const vec& a) {
    vec r;
    // The cast narrows the promoted result back to T, as in the binary operators.
    for (int i = 0; i < N; ++i) r.v_[i] = static_cast<T>(-a.v_[i]);
    return r;
  }
  friend constexpr vec operator+(const vec& a) { return a; }
  template <typename U = T, std::enable_if_t<std::is_integral_v<U>, int> = 0>
  friend constexpr vec operator~(const vec& a) {
    vec r;
    for (int i = 0; i < N; ++i) r.v_[i] = static_cast<T>(~a.v_[i]);
    return r;
  }
  // Increment and decrement reuse the compound operators with T(1), so each of the N elements
  // changes by one; the postfix forms return the copy taken before the change.
  constexpr vec& operator++() { return *this += T(1); }
  constexpr vec& operator--() { return *this -= T(1); }
  constexpr vec operator++(int) {
    vec old = *this;
    *this += T(1);
    return old;
  }
  constexpr vec operator--(int) {
    vec old = *this;
    *this -= T(1);
    return old;
  }

  // Comparisons give -1 (all bits set) for true and 0 for false, element by element.
#define HOSTSYCL_VEC_COMPARE(op)                                                              \
  friend constexpr vec<detail::rel_t<T>, N> operator op(const vec& a, const vec& b) {        \
    vec<detail::rel_t<T>, N> r;                                                               \
    for (int i = 0; i < N; ++i) r[i] = (a.v_[i] op b.v_[i]) ? detail::rel_t<T>(-1) : 0;       \
    return r;                                                                                 \
  }                                                                                           \
  friend constexpr vec<detail::rel_t<T>, N> operator op(const vec& a, const T& s) {          \
    return a op vec(s);                                                                       \
  }                                                                                           \
  friend constexpr vec<detail::rel_t<T>, N> operator op(const T& s, const vec& b) {          \
    return vec(s) op b;                                                                       \
  }
  // rel_t picks the result element type: float comparisons give int32_t elements and double
  // comparisons give int64_t. && and || work element by element on operands already evaluated, so
  // neither short-circuits; a nonzero element counts as true.
  HOSTSYCL_VEC_COMPARE(==)
  HOSTSYCL_VEC_COMPARE(!=)
  HOSTSYCL_VEC_COMPARE(<)
  HOSTSYCL_VEC_COMPARE(>)
  HOSTSYCL_VEC_COMPARE(<=)
  HOSTSYCL_VEC_COMPARE(>=)
  HOSTSYCL_VEC_COMPARE(&&)
  HOSTSYCL_VEC_COMPARE(||)
#undef HOSTSYCL_VEC_COMPARE
  friend constexpr vec<detail::rel_t<T>, N> operator!(const vec& a) {
    vec<detail::rel_t<T>, N> r;
    // -1 where the element equals zero, 0 elsewhere.
    for (int i = 0; i < N; ++i) r[i] = !a.v_[i] ? detail::rel_t<T>(-1) : 0;
    return r;
  }

 private:
  template <typename A>
  constexpr void put(int& i, const A& a) {
    if constexpr (detail::is_vec_v<A>) {
      for (std::size_t k = 0; k < A::size(); ++k) v_[i++] = static_cast<T>(a[static_cast<int>(k)]);
    } else {
      v_[i++] = static_cast<T>(a);
    }
  }

  T v_[storage];
};

// Takes the element type from the first argument and N from the argument count, so vec(1.f, 2.f,
// 3.f) is vec<float, 3>; later arguments are converted to that type by put.
template <typename T, typename... U>
vec(T, U...) -> vec<T, sizeof...(U) + 1>;

using float2 = vec<float, 2>;
using float3 = vec<float, 3>;
using float4 = vec<float, 4>;
using double2 = vec<double, 2>;
using double3 = vec<double, 3>;
using double4 = vec<double, 4>;
using int2 = vec<int, 2>;
using int3 = vec<int, 3>;
using int4 = vec<int, 4>;
using uint2 = vec<unsigned, 2>;
using uint3 = vec<unsigned, 3>;
using uint4 = vec<unsigned, 4>;

// Pins the layout: four floats of storage and 16-byte alignment for float3, and no padding for
// float2.
static_assert(sizeof(vec<float, 3>) == 16 && alignof(vec<float, 3>) == 16);
static_assert(sizeof(vec<unsigned, 3>) == 16 && sizeof(vec<float, 2>) == 8);

HOSTSYCL_NAMESPACE_END  // sycl
