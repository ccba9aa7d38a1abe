/*
 * Checks sycl::vec layout, element access, construction, conversion and bit reinterpretation, then
 * element-wise operators mixing vectors and scalars, the geometric functions and the math
 * builtins. The builtins are checked against the C library on scalars and lane by lane on vectors,
 * including NaN arguments. Comparisons are expected to give integer lanes of -1 for true and 0 for
 * false.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include <sycl/sycl.hpp>

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();

TEST(Vec, LayoutAccessAndConstruction) {
  // A three-element vector takes the size and alignment of four elements; a two-element float
  // vector takes 8 bytes.
  static_assert(sizeof(sycl::vec<float, 3>) == 16 && alignof(sycl::vec<float, 3>) == 16);
  static_assert(sizeof(sycl::vec<unsigned, 3>) == 16 && sizeof(sycl::vec<int, 4>) == 16);
  static_assert(sizeof(sycl::vec<float, 2>) == 8 && alignof(sycl::vec<float, 2>) == 8);
  sycl::float3 v(1.0f, 2.0f, 3.0f);
  EXPECT_EQ(v.x(), 1.0f);
  EXPECT_EQ(v.y(), 2.0f);
  EXPECT_EQ(v[2], 3.0f);
  v.z() = 5.0f;
  EXPECT_EQ(v[2], 5.0f);
  const sycl::float2 xy = v.xy();
  // A float2 plus two scalars fills the four lanes in order: (1, 2, 7, 8).
  const sycl::float4 w(xy, 7.0f, 8.0f);
  EXPECT_EQ(w.w(), 8.0f);
  EXPECT_EQ(w.z(), 7.0f);
  EXPECT_EQ(w.y(), 2.0f);
  EXPECT_EQ(sycl::float3(2.5f).y(), 2.5f);
  EXPECT_EQ(sycl::float3().z(), 0.0f);
  // The test expects truncation toward zero: 2.7 gives 2 and -2.7 gives -2.
  const sycl::vec<int, 2> i = sycl::float2(2.7f, -2.7f).convert<int>();
  EXPECT_EQ(i.x(), 2);
  EXPECT_EQ(i.y(), -2);
  using u2 = sycl::vec<std::uint32_t, 2>;
  // as<> keeps the bits, and 0x3f800000 is the IEEE single-precision pattern of 1.0f.
  EXPECT_EQ(sycl::float2(1.0f, 0.0f).as<u2>().x(), 0x3f800000u);
}

TEST(Vec, OperatorsWorkElementWiseWithScalarsOnEitherSide) {
  const sycl::float3 a(1.0f, 2.0f, 3.0f), b(4.0f, 5.0f, 6.0f);
  // Lane x: 2 * 1 + 4 / 2 - 1 * 4 = 0; lane z: 2 * 3 + 6 / 2 - 3 * 6 = -9.
  const sycl::float3 s = 2.0f * a + b / 2.0f - a * b;
  EXPECT_EQ(s.x(), 2.0f + 2.0f - 4.0f);
  EXPECT_EQ(s.z(), 6.0f + 3.0f - 18.0f);
  sycl::uint3 u(7u, 8u, 9u);
  // 7, 8, 9 mod 4 give 3, 0, 1; adding 1 gives 4, 1, 2, and 2 << 1 gives 4.
  u %= 4u;
  u += sycl::uint3(1u, 1u, 1u);
  EXPECT_EQ(u.x(), 4u);
  EXPECT_EQ(u.y(), 1u);
  EXPECT_EQ((u << 1u).z(), 4u);
  const sycl::int3 c = a < b;  // -1 for true
  EXPECT_EQ(c.x(), -1);
  // NaN never equals itself, so lane y is false (0) while lane x is true (-1).
  const auto eq = sycl::float2(1.0f, nan) == sycl::float2(1.0f, nan);
  EXPECT_EQ(eq.x(), -1);
  EXPECT_EQ(eq.y(), 0);
  EXPECT_EQ((-a).y(), -2.0f);
}

TEST(Vec, GeometricFunctions) {
  const sycl::float3 x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f);
  const sycl::float3 z = sycl::cross(x, y);
  EXPECT_EQ(z.x(), 0.0f);
  EXPECT_EQ(z.z(), 1.0f);
  EXPECT_EQ(sycl::dot(sycl::float3(1, 2, 3), sycl::float3(4, 5, 6)), 32.0f);
  EXPECT_EQ(sycl::length(sycl::float2(3.0f, 4.0f)), 5.0f);
  EXPECT_EQ(sycl::distance(sycl::float2(1.0f, 1.0f), sycl::float2(4.0f, 5.0f)), 5.0f);
  const sycl::float3 n = sycl::normalize(sycl::float3(0.0f, 3.0f, 4.0f));
  EXPECT_FLOAT_EQ(n.y(), 0.6f);
  EXPECT_FLOAT_EQ(n.z(), 0.8f);
  // Normalizing the zero vector is expected to give a zero vector, not NaN.
  EXPECT_EQ(sycl::length(sycl::normalize(sycl::float3(0.0f))), 0.0f);
  EXPECT_EQ(sycl::length(-2.0f), 2.0f);
}

TEST(MathBuiltins, FollowTheCLibraryAndTheStandardsDefinitions) {
  // fma rounds once: (1 + 2^-12)^2 - 1 keeps the 2^-24 term that a*b+c loses.
  const float a = 1.0f + std::ldexp(1.0f, -12);
  EXPECT_EQ(sycl::fma(a, a, -1.0f), std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24));
  // volatile forces the product to be rounded to float before the subtraction, so it cannot be
  // contracted into a fused multiply-add.
  volatile float prod = a * a;
  EXPECT_NE(prod - 1.0f, sycl::fma(a, a, -1.0f));
  for (float v : {2.0f, 3.0f, 1e-30f, 12345.678f}) {
    EXPECT_EQ(sycl::sqrt(v), std::sqrt(v));
    // Dividing by 1e4 keeps exp's argument small enough that the result stays finite for every
    // sample.
    EXPECT_EQ(sycl::exp(v / 1e4f), std::exp(v / 1e4f));
    EXPECT_EQ(sycl::atan2(v, 3.0f), std::atan2(v, 3.0f));
  }
  EXPECT_EQ(sycl::rsqrt(4.0f), 0.5f);
  EXPECT_EQ(sycl::floor(-1.5f), -2.0f);
  EXPECT_EQ(sycl::ceil(-1.5f), -1.0f);
  EXPECT_EQ(sycl::trunc(-1.5f), -1.0f);
  // round sends halves away from zero, and fmod takes the sign of the dividend: -7 = -2 * 3 - 1.
  EXPECT_EQ(sycl::round(-2.5f), -3.0f);
  EXPECT_EQ(sycl::fmod(-7.0f, 3.0f), -1.0f);
  // fmin/fmax ignore a NaN argument; min/max return y when y < x, else x.
  EXPECT_EQ(sycl::fmin(nan, 1.0f), 1.0f);
  EXPECT_EQ(sycl::fmax(1.0f, nan), 1.0f);
  EXPECT_EQ(sycl::min(3, -4), -4);
  EXPECT_EQ(sycl::max(3u, 4u), 4u);
  EXPECT_EQ(sycl::clamp(5.0f, 0.0f, 1.0f), 1.0f);
  // fmax(NaN, 0) gives 0, then fmin(0, 1) gives 0.
  EXPECT_EQ(sycl::clamp(nan, 0.0f, 1.0f), 0.0f) << "clamp is fmin(fmax(x, lo), hi)";
  EXPECT_EQ(sycl::clamp(-3, 0, 10), 0);
  EXPECT_EQ(sycl::mix(2.0f, 4.0f, 0.25f), 2.5f);
  // step is 0 below the edge and 1 at or above it.
  EXPECT_EQ(sycl::step(1.0f, 0.5f), 0.0f);
  EXPECT_EQ(sycl::step(1.0f, 1.0f), 1.0f);
  // At t = 0.5, 3t^2 - 2t^3 = 0.75 - 0.25 = 0.5; past the upper edge t is clamped to 1.
  EXPECT_EQ(sycl::smoothstep(0.0f, 2.0f, 1.0f), 0.5f);
  EXPECT_EQ(sycl::smoothstep(0.0f, 2.0f, 3.0f), 1.0f);
  EXPECT_EQ(sycl::sign(-3.0f), -1.0f);
  // sign keeps the sign of a zero and maps NaN to 0.
  EXPECT_TRUE(std::signbit(sycl::sign(-0.0f)));
  EXPECT_EQ(sycl::sign(nan), 0.0f);
  EXPECT_TRUE(sycl::isnan(nan));
  EXPECT_TRUE(sycl::isinf(-std::numeric_limits<float>::infinity()));
  EXPECT_EQ(sycl::abs(-7), 7);
  EXPECT_EQ(sycl::hypot(3.0, 4.0), 5.0);
}

TEST(MathBuiltins, ApplyElementWiseToVectors) {
  const sycl::float4 v(-1.5f, 0.25f, nan, 9.0f);
  const sycl::float4 f = sycl::floor(v);
  EXPECT_EQ(f.x(), -2.0f);
  EXPECT_TRUE(std::isnan(f.z()));
  EXPECT_EQ(sycl::sqrt(v).w(), 3.0f);
  const auto n = sycl::isnan(v);
  EXPECT_EQ(n.z(), -1);
  EXPECT_EQ(n.x(), 0);
  const sycl::float4 c = sycl::clamp(v, 0.0f, 1.0f);
  EXPECT_EQ(c.x(), 0.0f);
  EXPECT_EQ(c.y(), 0.25f);
  EXPECT_EQ(c.w(), 1.0f);
  // Per lane, a + (b - a) * t: 0 + 4 * 0.5 = 2 and 10 + 10 * 0.5 = 15.
  const sycl::float2 m = sycl::mix(sycl::float2(0.0f, 10.0f), sycl::float2(4.0f, 20.0f), 0.5f);
  EXPECT_EQ(m.x(), 2.0f);
  EXPECT_EQ(m.y(), 15.0f);
  // The NaN lane takes the other operand, 0.
  EXPECT_EQ(sycl::fmax(v, 0.0f).z(), 0.0f);
  EXPECT_EQ(sycl::min(sycl::int3(1, 5, -2), sycl::int3(0, 6, -3)).z(), -3);
}

}  // namespace
