// atomic_ref on USM, buffer and local memory, and bit_cast.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <sycl/sycl.hpp>

namespace {

template <typename T>
using device_atomic = sycl::atomic_ref<T, sycl::memory_order::relaxed, sycl::memory_scope::device,
                                       sycl::access::address_space::global_space>;

struct Counters {
  std::int32_t i32;
  std::uint32_t u32;
  std::int64_t i64;
  std::uint64_t u64;
  std::int32_t min32;
  std::int64_t max64;
  std::uint64_t cas;
  float f;
};

// Every item of a large launch hits the same few words: integer results are exact, the float sum
// of exactly representable halves is exact too, and a compare-exchange loop loses no update.
TEST(NdAtomic, ContendedUpdatesAreExact) {
  constexpr std::size_t n = 1 << 18;
  sycl::queue q;
  Counters* c = sycl::malloc_shared<Counters>(1, q);
  *c = Counters{0, 0, 0, 0, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int64_t>::min(), 0, 0.0f};
  q.parallel_for(sycl::range<1>(n), [=](sycl::id<1> idx) {
    const std::size_t i = idx[0];
    device_atomic<std::int32_t>(c->i32) += 3;
    device_atomic<std::uint32_t>(c->u32).fetch_sub(1u);
    device_atomic<std::int64_t>(c->i64).fetch_add(static_cast<std::int64_t>(i));
    ++device_atomic<std::uint64_t>(c->u64);
    device_atomic<std::int32_t>(c->min32).fetch_min(static_cast<std::int32_t>((i * 7919) % n) - 5);
    device_atomic<std::int64_t>(c->max64).fetch_max(static_cast<std::int64_t>((i * 104729) % n) << 20);
    device_atomic<std::uint64_t> cas(c->cas);
    std::uint64_t seen = cas.load();
    while (!cas.compare_exchange_weak(seen, seen + 2)) {
    }
    device_atomic<float>(c->f).fetch_add(0.5f);
  });
  q.wait_and_throw();
  EXPECT_EQ(c->i32, static_cast<std::int32_t>(3 * n));
  EXPECT_EQ(c->u32, static_cast<std::uint32_t>(0u - n));  // wraps around
  EXPECT_EQ(c->i64, static_cast<std::int64_t>(n * (n - 1) / 2));
  EXPECT_EQ(c->u64, n);
  EXPECT_EQ(c->min32, -5);
  EXPECT_EQ(c->max64, static_cast<std::int64_t>(n - 1) << 20);
  EXPECT_EQ(c->cas, 2 * n);
  EXPECT_EQ(c->f, 0.5f * n);
  sycl::free(c, q);
}

// Float additions through compare-exchange under contention: every addition lands once, so the
// sum differs from the exact one only by rounding (bounded by n ulps of the result).
TEST(NdAtomic, ContendedFloatSumWithinRounding) {
  constexpr std::size_t n = 1 << 18;
  sycl::queue q;
  float* sums = sycl::malloc_shared<float>(2, q);
  sums[0] = 0.0f;
  sums[1] = 1000.0f;
  q.parallel_for(sycl::range<1>(n), [=](sycl::id<1> idx) {
    const float v = 0.001f * static_cast<float>(idx[0] % 1000);
    device_atomic<float>(sums[0]) += v;
    device_atomic<float>(sums[1]).fetch_sub(v);
  });
  q.wait_and_throw();
  double exact = 0.0;
  for (std::size_t i = 0; i < n; ++i) exact += static_cast<double>(0.001f * static_cast<float>(i % 1000));
  // Each addition rounds by at most half an ulp of a running sum no larger than the total.
  const double tol = n * 0.5 * std::numeric_limits<float>::epsilon() * exact;
  EXPECT_NEAR(sums[0], exact, tol);
  EXPECT_NEAR(sums[1], 1000.0 - exact, tol);
  sycl::free(sums, q);
}

// Minimum and maximum of floats store the operand only when it compares strictly smaller (larger):
// a NaN held is never replaced and a NaN operand is never stored.
TEST(NdAtomic, FloatMinMaxAndNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct minmax_case {
    float held, operand, after_min, after_max;
  };
  const minmax_case cases[] = {
      {1.0f, 2.0f, 1.0f, 2.0f},   {1.0f, -inf, -inf, 1.0f}, {-3.4028235e38f, 5.0f, -3.4028235e38f, 5.0f},
      {nan, 1.0f, nan, nan},      {2.0f, nan, 2.0f, 2.0f},  {-0.0f, 0.0f, -0.0f, -0.0f},
  };
  for (const minmax_case& c : cases) {
    float lo = c.held, hi = c.held;
    const float old_lo = device_atomic<float>(lo).fetch_min(c.operand);
    const float old_hi = device_atomic<float>(hi).fetch_max(c.operand);
    EXPECT_EQ(sycl::bit_cast<std::uint32_t>(old_lo), sycl::bit_cast<std::uint32_t>(c.held));
    EXPECT_EQ(sycl::bit_cast<std::uint32_t>(old_hi), sycl::bit_cast<std::uint32_t>(c.held));
    EXPECT_EQ(sycl::bit_cast<std::uint32_t>(lo), sycl::bit_cast<std::uint32_t>(c.after_min))
        << c.held << " min " << c.operand;
    EXPECT_EQ(sycl::bit_cast<std::uint32_t>(hi), sycl::bit_cast<std::uint32_t>(c.after_max))
        << c.held << " max " << c.operand;
  }
  // exchange and compare_exchange_strong compare the bits of the value held.
  float v = nan;
  device_atomic<float> a(v);
  float expected = nan;
  EXPECT_TRUE(a.compare_exchange_strong(expected, 4.0f));
  EXPECT_EQ(a.exchange(5.0f), 4.0f);
  expected = 4.0f;
  EXPECT_FALSE(a.compare_exchange_strong(expected, 6.0f));
  EXPECT_EQ(expected, 5.0f);
  EXPECT_EQ(sycl::bit_cast<std::uint32_t>(1.0f), 0x3f800000u);
  EXPECT_EQ(sycl::bit_cast<double>(sycl::bit_cast<std::uint64_t>(-2.5)), -2.5);
}

// Atomics on buffer elements through an accessor and on a work-group local counter.
TEST(NdAtomic, AccessorAndLocalMemory) {
  constexpr std::size_t groups = 64, L = 16;
  std::vector<std::uint32_t> per_group(groups, 0);
  std::vector<std::int32_t> histogram(4, 0);
  {
    sycl::queue q;
    sycl::buffer<std::uint32_t, 1> pg(per_group.data(), sycl::range<1>(groups));
    sycl::buffer<std::int32_t, 1> hist(histogram.data(), sycl::range<1>(4));
    q.submit([&](sycl::handler& cgh) {
      sycl::accessor p(pg, cgh, sycl::write_only);
      sycl::accessor h(hist, cgh, sycl::read_write);
      sycl::local_accessor<std::uint32_t, 1> count(1, cgh);
      cgh.parallel_for(sycl::nd_range<1>(groups * L, L), [=](sycl::nd_item<1> it) {
        if (it.get_group().leader()) count[0] = 0;
        it.barrier();
        sycl::atomic_ref<std::uint32_t, sycl::memory_order::relaxed, sycl::memory_scope::work_group,
                         sycl::access::address_space::local_space>(count[0])
            .fetch_add(static_cast<std::uint32_t>(it.get_local_id(0)));
        device_atomic<std::int32_t>(h[it.get_global_id(0) % 4]) += 1;
        it.barrier();
        if (it.get_group().leader()) p[it.get_group(0)] = count[0];
      });
    });
  }
  for (std::size_t g = 0; g < groups; ++g) EXPECT_EQ(per_group[g], L * (L - 1) / 2) << g;
  for (int b = 0; b < 4; ++b) EXPECT_EQ(histogram[b], static_cast<std::int32_t>(groups * L / 4));
}

}  // namespace
