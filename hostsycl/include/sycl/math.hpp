/*
 * Every built-in is a template gated by the detail traits and computed through map1, map2 or map3,
 * which apply a lambda once to a scalar or once per element of a vec, so one body serves both
 * shapes. The HOSTSYCL_FLOAT1 and HOSTSYCL_FLOAT2 macros stamp out most float functions, and the
 * binary macro adds a vec-with-scalar overload that broadcasts through splat. Relational tests
 * return bool for scalars and a vec of rel_t holding -1 or 0 for vectors; any, all and select read
 * those sign bits. The native and half_precision namespaces name the same functions.
 */
#pragma once
// Math, common, geometric, integer and relational built-ins for scalars and vec. Floating-point
// functions map onto <cmath>, so they are correctly rounded wherever the C library is.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include <sycl/detail/namespace.hpp>
#include <sycl/vec.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)
namespace detail {

// Only float and double qualify; long double and other floating types are not genfloat.
template <typename T>
inline constexpr bool is_float_scalar_v = std::is_same_v<T, float> || std::is_same_v<T, double>;
// element_of strips vec<T, N> down to T and leaves any other type as it is, so the traits below
// test the element type of scalars and vecs alike.
template <typename T>
struct element_of {
  using type = T;
};
template <typename T, int N>
struct element_of<vec<T, N>> {
  using type = T;
};
template <typename T>
using element_t = typename element_of<T>::type;
template <typename T>
inline constexpr bool is_genfloat_v = is_float_scalar_v<element_t<T>>;
// bool, and vec of bool, are left out of the integer set.
template <typename T>
inline constexpr bool is_geninteger_v = std::is_integral_v<element_t<T>> && !std::is_same_v<element_t<T>, bool>;

// Applies f element by element (or to the scalar).
template <typename T, typename F>
constexpr T map1(const T& x, F f) {
  // The result is default-constructed and then written element by element; T::size() is the vec's
  // element count.
  if constexpr (is_vec_v<T>) {
    T r;
    for (int i = 0; i < static_cast<int>(T::size()); ++i) r[i] = f(x[i]);
    return r;
  } else {
    return f(x);
  }
}
template <typename T, typename F>
constexpr T map2(const T& x, const T& y, F f) {
  if constexpr (is_vec_v<T>) {
    T r;
    for (int i = 0; i < static_cast<int>(T::size()); ++i) r[i] = f(x[i], y[i]);
    return r;
  } else {
    return f(x, y);
  }
}
template <typename T, typename F>
constexpr T map3(const T& x, const T& y, const T& z, F f) {
  if constexpr (is_vec_v<T>) {
    T r;
    for (int i = 0; i < static_cast<int>(T::size()); ++i) r[i] = f(x[i], y[i], z[i]);
    return r;
  } else {
    return f(x, y, z);
  }
}
// Broadcast a scalar argument to the vector type T.
template <typename T>
constexpr T splat(const element_t<T>& s) {
  if constexpr (is_vec_v<T>)
    return T(s);
  else
    return s;
}

// Relational results: bool for scalars, -1/0 per element for vectors.
template <typename T, typename F>
constexpr auto relational1(const T& x, F f) {
  if constexpr (is_vec_v<T>) {
    // True is stored as -1, every bit set, so any, all and select can test the element's sign.
    vec<rel_t<element_t<T>>, T::size()> r;
    for (int i = 0; i < static_cast<int>(T::size()); ++i) r[i] = f(x[i]) ? -1 : 0;
    return r;
  } else {
    return static_cast<bool>(f(x));
  }
}

}  // namespace detail

// EXPR is written in terms of the lambda parameter v, whose type is the element type, so
// decltype(v) picks float or double constants.
#define HOSTSYCL_FLOAT1(NAME, EXPR)                                         \
  template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0> \
  inline T NAME(const T& x) {                                                \
    return detail::map1(x, [](auto v) { return EXPR; });                     \
  }
// The second overload exists only for vectors: fmax(vec<float, 4>{1, 5, 2, 7}, 3.f) broadcasts 3
// and returns {3, 5, 3, 7}.
#define HOSTSYCL_FLOAT2(NAME, EXPR)                                                  \
  template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>          \
  inline T NAME(const T& x, const T& y) {                                             \
    return detail::map2(x, y, [](auto a, auto b) { return EXPR; });                   \
  }                                                                                   \
  template <typename T, std::enable_if_t<detail::is_genfloat_v<T> && detail::is_vec_v<T>, int> = 0> \
  inline T NAME(const T& x, const detail::element_t<T>& y) {                          \
    return NAME(x, detail::splat<T>(y));                                              \
  }

// In the list below, rsqrt divides 1 by sqrt, exp10 is pow(10, v), degrees and radians scale by
// 180/pi or pi/180 in the element type, and sign keeps the sign of zeros: sign(-0.0) is -0.0.
HOSTSYCL_FLOAT1(sqrt, std::sqrt(v))
HOSTSYCL_FLOAT1(rsqrt, decltype(v)(1) / std::sqrt(v))
HOSTSYCL_FLOAT1(cbrt, std::cbrt(v))
HOSTSYCL_FLOAT1(floor, std::floor(v))
HOSTSYCL_FLOAT1(ceil, std::ceil(v))
HOSTSYCL_FLOAT1(trunc, std::trunc(v))
HOSTSYCL_FLOAT1(round, std::round(v))
HOSTSYCL_FLOAT1(rint, std::rint(v))
HOSTSYCL_FLOAT1(fabs, std::fabs(v))
HOSTSYCL_FLOAT1(sin, std::sin(v))
HOSTSYCL_FLOAT1(cos, std::cos(v))
HOSTSYCL_FLOAT1(tan, std::tan(v))
HOSTSYCL_FLOAT1(asin, std::asin(v))
HOSTSYCL_FLOAT1(acos, std::acos(v))
HOSTSYCL_FLOAT1(atan, std::atan(v))
HOSTSYCL_FLOAT1(sinh, std::sinh(v))
HOSTSYCL_FLOAT1(cosh, std::cosh(v))
HOSTSYCL_FLOAT1(tanh, std::tanh(v))
HOSTSYCL_FLOAT1(asinh, std::asinh(v))
HOSTSYCL_FLOAT1(acosh, std::acosh(v))
HOSTSYCL_FLOAT1(atanh, std::atanh(v))
HOSTSYCL_FLOAT1(exp, std::exp(v))
HOSTSYCL_FLOAT1(exp2, std::exp2(v))
HOSTSYCL_FLOAT1(exp10, std::pow(decltype(v)(10), v))
HOSTSYCL_FLOAT1(expm1, std::expm1(v))
HOSTSYCL_FLOAT1(log, std::log(v))
HOSTSYCL_FLOAT1(log2, std::log2(v))
HOSTSYCL_FLOAT1(log10, std::log10(v))
HOSTSYCL_FLOAT1(log1p, std::log1p(v))
HOSTSYCL_FLOAT1(logb, std::logb(v))
HOSTSYCL_FLOAT1(erf, std::erf(v))
HOSTSYCL_FLOAT1(erfc, std::erfc(v))
HOSTSYCL_FLOAT1(tgamma, std::tgamma(v))
HOSTSYCL_FLOAT1(lgamma, std::lgamma(v))
HOSTSYCL_FLOAT1(degrees, v * (decltype(v)(180) / decltype(v)(3.14159265358979323846)))
HOSTSYCL_FLOAT1(radians, v * (decltype(v)(3.14159265358979323846) / decltype(v)(180)))
// 1, -1, or x itself for zeros and NaN (NaN gives 0).
HOSTSYCL_FLOAT1(sign, v > 0 ? decltype(v)(1) : v < 0 ? decltype(v)(-1) : (v == v ? v : decltype(v)(0)))

HOSTSYCL_FLOAT2(atan2, std::atan2(a, b))
HOSTSYCL_FLOAT2(pow, std::pow(a, b))
HOSTSYCL_FLOAT2(powr, std::pow(a, b))
HOSTSYCL_FLOAT2(fmod, std::fmod(a, b))
HOSTSYCL_FLOAT2(remainder, std::remainder(a, b))
HOSTSYCL_FLOAT2(hypot, std::hypot(a, b))
HOSTSYCL_FLOAT2(fmin, std::fmin(a, b))
HOSTSYCL_FLOAT2(fmax, std::fmax(a, b))
HOSTSYCL_FLOAT2(fdim, std::fdim(a, b))
HOSTSYCL_FLOAT2(copysign, std::copysign(a, b))
HOSTSYCL_FLOAT2(nextafter, std::nextafter(a, b))
HOSTSYCL_FLOAT2(maxmag, std::fabs(a) > std::fabs(b) ? a : std::fabs(b) > std::fabs(a) ? b : std::fmax(a, b))
HOSTSYCL_FLOAT2(minmag, std::fabs(a) < std::fabs(b) ? a : std::fabs(b) < std::fabs(a) ? b : std::fmin(a, b))

#undef HOSTSYCL_FLOAT1
#undef HOSTSYCL_FLOAT2

// Fused multiply-add, one rounding.
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline T fma(const T& a, const T& b, const T& c) {
  return detail::map3(a, b, c, [](auto x, auto y, auto z) { return std::fma(x, y, z); });
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline T mad(const T& a, const T& b, const T& c) {
  // Written as x * y + z, two operations, so the product may be rounded before the add.
  return detail::map3(a, b, c, [](auto x, auto y, auto z) { return x * y + z; });
}

template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline T pown(const T& x, int n) {
  // n is turned into the element type and passed to std::pow: pown(2.0, -3) is 0.125.
  return detail::map1(x, [n](auto v) { return std::pow(v, static_cast<decltype(v)>(n)); });
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline T rootn(const T& x, int n) {
  // Computed as pow(x, 1/n) in floating point: rootn(16.0, 4) is pow(16, 0.25) = 2.
  return detail::map1(x, [n](auto v) { return std::pow(v, decltype(v)(1) / static_cast<decltype(v)>(n)); });
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline T ldexp(const T& x, int n) {
  // Scales by a power of two: ldexp(3.0, 2) is 12.
  return detail::map1(x, [n](auto v) { return std::ldexp(v, n); });
}

// fract(x, iptr): x - floor(x) (below 1), floor(x) stored at iptr.
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline T fract(const T& x, T* iptr) {
  *iptr = floor(x);
  // x - floor(x), kept below 1.
  return detail::map1(x, [](auto v) {
    using F = decltype(v);
    // For a tiny negative v, v - floor(v) rounds up to exactly 1 (-1e-20 - (-1) is 1.0 in double),
    // so fmin caps it at 1 - epsilon/2, the largest value below 1.
    return std::fmin(v - std::floor(v), F(1) - std::numeric_limits<F>::epsilon() / 2);
  });
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline T modf(const T& x, T* iptr) {
  *iptr = trunc(x);
  // iptr gets trunc(x) first. The lambda's own integral part i is thrown away, and only
  // std::modf's fractional part, which keeps x's sign, is returned: modf(-2.5) gives -0.5 with -2
  // stored.
  return detail::map1(x, [](auto v) {
    decltype(v) i;
    return std::modf(v, &i);
  });
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline T sincos(const T& x, T* cosval) {
  *cosval = cos(x);
  // Two separate evaluations: cos is stored through cosval before sin is computed and returned.
  return sin(x);
}

// --- common functions --------------------------------------------------------------------------
// min/max: y if y < x (resp. x < y), else x. For floats with NaN the result is one of the
// arguments; fmin/fmax give the C library's NaN handling.
template <typename T, std::enable_if_t<detail::is_genfloat_v<T> || detail::is_geninteger_v<T>, int> = 0>
constexpr T min(const T& x, const T& y) {
  // Any comparison with NaN is false, so x comes back: min(NaN, 1.0) is NaN, min(1.0, NaN) is 1.
  // On ties x is returned.
  return detail::map2(x, y, [](auto a, auto b) { return b < a ? b : a; });
}
// Vec-with-scalar form: the scalar y is splat to every element first.
template <typename T, std::enable_if_t<detail::is_vec_v<T>, int> = 0>
constexpr T min(const T& x, const detail::element_t<T>& y) {
  return min(x, detail::splat<T>(y));
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T> || detail::is_geninteger_v<T>, int> = 0>
constexpr T max(const T& x, const T& y) {
  // Same NaN rule as min: a false comparison returns x.
  return detail::map2(x, y, [](auto a, auto b) { return a < b ? b : a; });
}
template <typename T, std::enable_if_t<detail::is_vec_v<T>, int> = 0>
constexpr T max(const T& x, const detail::element_t<T>& y) {
  return max(x, detail::splat<T>(y));
}

// clamp: fmin(fmax(x, lo), hi) for floats, min(max(x, lo), hi) for integers.
template <typename T, std::enable_if_t<detail::is_genfloat_v<T> || detail::is_geninteger_v<T>, int> = 0>
constexpr T clamp(const T& x, const T& lo, const T& hi) {
  // The upper bound is applied last, so if lo > hi the result is hi: clamp(0.5, 2.0, 1.0) is 1.
  // Float clamp goes through fmin and fmax, which ignore a NaN bound.
  if constexpr (detail::is_genfloat_v<T>)
    return fmin(fmax(x, lo), hi);
  else
    return min(max(x, lo), hi);
}
template <typename T, std::enable_if_t<detail::is_vec_v<T>, int> = 0>
constexpr T clamp(const T& x, const detail::element_t<T>& lo, const detail::element_t<T>& hi) {
  return clamp(x, detail::splat<T>(lo), detail::splat<T>(hi));
}

// mix: x + (y - x) * a.
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
constexpr T mix(const T& x, const T& y, const T& a) {
  // mix(2.0, 10.0, 0.25) is 2 + 8 * 0.25 = 4. a is not clamped, so a = 2 extrapolates to 18.
  return detail::map3(x, y, a, [](auto p, auto q, auto t) { return p + (q - p) * t; });
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T> && detail::is_vec_v<T>, int> = 0>
constexpr T mix(const T& x, const T& y, const detail::element_t<T>& a) {
  return mix(x, y, detail::splat<T>(a));
}

// step: 0 when x < edge, else 1.
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
constexpr T step(const T& edge, const T& x) {
  // x equal to edge gives 1, as does a NaN on either side since the comparison is false: step(1.0,
  // 1.0) is 1.
  return detail::map2(edge, x, [](auto e, auto v) { return v < e ? decltype(v)(0) : decltype(v)(1); });
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T> && detail::is_vec_v<T>, int> = 0>
constexpr T step(const detail::element_t<T>& edge, const T& x) {
  return step(detail::splat<T>(edge), x);
}

// smoothstep: t * t * (3 - 2 t) with t = clamp((x - edge0) / (edge1 - edge0), 0, 1).
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline T smoothstep(const T& edge0, const T& edge1, const T& x) {
  return detail::map3(edge0, edge1, x, [](auto e0, auto e1, auto v) {
    using F = decltype(v);
    // With edges 0 and 2 and x = 1, t = 0.5 and the result is 0.25 * (3 - 1) = 0.5. An x outside
    // the edges clamps t to 0 or 1.
    const F t = std::fmin(std::fmax((v - e0) / (e1 - e0), F(0)), F(1));
    return t * t * (F(3) - F(2) * t);
  });
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T> && detail::is_vec_v<T>, int> = 0>
inline T smoothstep(const detail::element_t<T>& edge0, const detail::element_t<T>& edge1, const T& x) {
  return smoothstep(detail::splat<T>(edge0), detail::splat<T>(edge1), x);
}

// --- integer functions -------------------------------------------------------------------------
template <typename T, std::enable_if_t<detail::is_geninteger_v<T>, int> = 0>
constexpr T abs(const T& x) {
  // Signed elements are negated (after integer promotion for small types) and cast back to I;
  // unsigned ones return unchanged.
  return detail::map1(x, [](auto v) {
    using I = decltype(v);
    if constexpr (std::is_signed_v<I>)
      return static_cast<I>(v < 0 ? -v : v);
    else
      return v;
  });
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline T abs(const T& x) {
  // Float abs is fabs, so abs(-0.0) is 0.0.
  return fabs(x);
}

// --- relational functions ----------------------------------------------------------------------
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
constexpr auto isnan(const T& x) {
  // Scalars give bool; a vec<float, 4> gives a vec of rel_t<float> with -1 where the test holds.
  return detail::relational1(x, [](auto v) { return std::isnan(v); });
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
constexpr auto isinf(const T& x) {
  return detail::relational1(x, [](auto v) { return std::isinf(v); });
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
constexpr auto isfinite(const T& x) {
  return detail::relational1(x, [](auto v) { return std::isfinite(v); });
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
constexpr auto isnormal(const T& x) {
  return detail::relational1(x, [](auto v) { return std::isnormal(v); });
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
constexpr auto signbit(const T& x) {
  return detail::relational1(x, [](auto v) { return std::signbit(v); });
}
// any / all: the sign bit of any / every element of an integer vector (a scalar: its sign).
template <typename T, std::enable_if_t<detail::is_geninteger_v<T>, int> = 0>
constexpr bool any(const T& x) {
  // any(vec<int, 4>{0, -1, 0, 0}) is true because one element is negative; a scalar is tested the
  // same way.
  if constexpr (detail::is_vec_v<T>) {
    for (int i = 0; i < static_cast<int>(T::size()); ++i)
      if (x[i] < 0) return true;
    return false;
  } else {
    return x < 0;
  }
}
template <typename T, std::enable_if_t<detail::is_geninteger_v<T>, int> = 0>
constexpr bool all(const T& x) {
  // all needs every element negative: {-1, -5, 0} gives false at the third.
  if constexpr (detail::is_vec_v<T>) {
    for (int i = 0; i < static_cast<int>(T::size()); ++i)
      if (!(x[i] < 0)) return false;
    return true;
  } else {
    return x < 0;
  }
}
// select(a, b, c): c ? b : a per element (the sign bit of c for vectors).
template <typename T, typename C, std::enable_if_t<!detail::is_vec_v<T>, int> = 0>
constexpr T select(const T& a, const T& b, const C& c) {
  // The scalar form tests c as a truth value, not its sign: select(a, b, 2) returns b.
  return c ? b : a;
}
template <typename T, int N, typename C>
constexpr vec<T, N> select(const vec<T, N>& a, const vec<T, N>& b, const vec<C, N>& c) {
  vec<T, N> r;
  // Vectors test the sign of each c element: c = {-1, 0} takes b[0] and a[1].
  for (int i = 0; i < N; ++i) r[i] = c[i] < 0 ? b[i] : a[i];
  return r;
}

// --- geometric functions -----------------------------------------------------------------------
template <typename T, std::enable_if_t<detail::is_float_scalar_v<T>, int> = 0>
constexpr T dot(const T& a, const T& b) {
  return a * b;
}
// Sum of the products, in element order.
template <typename T, int N, std::enable_if_t<detail::is_float_scalar_v<T>, int> = 0>
constexpr T dot(const vec<T, N>& a, const vec<T, N>& b) {
  // The sum starts from element 0 and adds in order: {1, 2, 3} · {4, 5, 6} = 4 + 10 + 18 = 32.
  T s = a[0] * b[0];
  for (int i = 1; i < N; ++i) s = s + a[i] * b[i];
  return s;
}
template <typename T, std::enable_if_t<detail::is_float_scalar_v<T>, int> = 0>
constexpr vec<T, 3> cross(const vec<T, 3>& a, const vec<T, 3>& b) {
  // Standard three-component cross product: {1, 0, 0} × {0, 1, 0} is {0, 0, 1}.
  return vec<T, 3>(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}
template <typename T, std::enable_if_t<detail::is_float_scalar_v<T>, int> = 0>
constexpr vec<T, 4> cross(const vec<T, 4>& a, const vec<T, 4>& b) {
  // The fourth components of a and b are ignored, and the result's fourth is 0.
  return vec<T, 4>(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], T(0));
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline detail::element_t<T> length(const T& x) {
  // For vecs this is the sqrt of the self dot product ({3, 4} gives 5); for scalars it is the
  // absolute value.
  if constexpr (detail::is_vec_v<T>)
    return std::sqrt(dot(x, x));
  else
    return std::fabs(x);
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline detail::element_t<T> distance(const T& a, const T& b) {
  return length(a - b);
}
// x / length(x); a zero vector stays zero.
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline T normalize(const T& x) {
  const auto len = length(x);
  // A zero length returns x unchanged instead of dividing by 0; otherwise {3, 4} becomes {0.6,
  // 0.8}.
  if (len == 0) return x;
  return detail::map1(x, [len](auto v) { return v / len; });
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline detail::element_t<T> fast_length(const T& x) {
  // The fast variants call the full-precision ones.
  return length(x);
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline T fast_normalize(const T& x) {
  return normalize(x);
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline detail::element_t<T> fast_distance(const T& a, const T& b) {
  return distance(a, b);
}

// Native and half-precision variants: the same functions.
namespace native {
using sycl::cos;
using sycl::exp;
using sycl::exp10;
using sycl::exp2;
using sycl::log;
using sycl::log10;
using sycl::log2;
using sycl::powr;
using sycl::rsqrt;
using sycl::sin;
using sycl::sqrt;
using sycl::tan;
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline T recip(const T& x) {
  // recip(0.0) follows IEEE division and gives +inf.
  return detail::map1(x, [](auto v) { return decltype(v)(1) / v; });
}
template <typename T, std::enable_if_t<detail::is_genfloat_v<T>, int> = 0>
inline T divide(const T& x, const T& y) {
  // Plain division; for vecs this uses vec's / operator.
  return x / y;
}
}  // namespace native
namespace half_precision = native;

HOSTSYCL_NAMESPACE_END  // sycl
