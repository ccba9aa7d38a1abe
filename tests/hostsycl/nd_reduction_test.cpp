// sycl::reduction over range and nd-range kernels.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <sycl/sycl.hpp>

namespace {

// Identity of minimum; want starts from it and its negation, so the first vertex value always
// replaces it.
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

struct Vertex {
  float x, y, z, pad;
};

// The bounding box of a vertex array: six reductions in one range kernel (minimum, maximum for x,
// y and z), combined into the start values of the result. x holds -inf, y +inf, z NaNs.
TEST(NdReduction, SixReductionsWithInfinitiesAndNaN) {
  constexpr std::size_t n = 50000;
  sycl::queue q;
  Vertex* v = sycl::malloc_shared<Vertex>(n, q);
  float* box = sycl::malloc_shared<float>(6, q);
  float want[6] = {inf, -inf, inf, -inf, inf, -inf};
  for (std::size_t i = 0; i < n; ++i) {
    // 7919 shares no factor with 50000, so (i*7919) % n visits each residue once and t covers
    // every step of 0.01 from -100 to 399.99; i = 1 gives 79.19 - 100 = -20.81.
    const float t = static_cast<float>((i * 7919) % n) * 0.01f - 100.0f;
    v[i] = {t, -t, t * 0.5f, 0.0f};
    if (i == 777) v[i].x = -inf;
    if (i == 31000) v[i].y = inf;
    // NaN at 50 indices (3, 1003, …, 49003); comparisons with NaN are false, so lo and hi below
    // never let them into want.
    if (i % 1000 == 3) v[i].z = nan_f;
    auto lo = [](float& m, float a) { if (a < m) m = a; };
    auto hi = [](float& m, float a) { if (a > m) m = a; };
    lo(want[0], v[i].x), hi(want[1], v[i].x), lo(want[2], v[i].y), hi(want[3], v[i].y);
    lo(want[4], v[i].z), hi(want[5], v[i].z);
  }
  // Start values: entry 1 already above every x, entry 2 far above the y minimum.
  const float start[6] = {inf, 1e30f, 5.0f, -inf, inf, -inf};
  // The reductions combine with these start values rather than replacing them.
  std::memcpy(box, start, sizeof start);
  // The largest x is 399.99, so the start 1e30 stays the maximum; the y minimum -399.99 already
  // lies below the start 5.
  want[1] = 1e30f;
  q.submit([&](sycl::handler& cgh) {
    // Reducer arguments follow the order of the reductions, x0 for box[0] through z1 for box[5].
    cgh.parallel_for(sycl::range<1>(n), sycl::reduction(box + 0, sycl::minimum<float>()),
                     sycl::reduction(box + 1, sycl::maximum<float>()), sycl::reduction(box + 2, sycl::minimum<float>()),
                     sycl::reduction(box + 3, sycl::maximum<float>()), sycl::reduction(box + 4, sycl::minimum<float>()),
                     sycl::reduction(box + 5, sycl::maximum<float>()),
                     [=](sycl::id<1> i, auto& x0, auto& x1, auto& y0, auto& y1, auto& z0, auto& z1) {
                       const Vertex p = v[i];
                       x0.combine(p.x), x1.combine(p.x), y0.combine(p.y), y1.combine(p.y);
                       z0.combine(p.z), z1.combine(p.z);
                     });
  });
  q.wait_and_throw();
  EXPECT_EQ(box[0], -inf);
  for (int k = 1; k < 6; ++k) EXPECT_EQ(box[k], want[k]) << "entry " << k;
  // The comparison with want already fails on NaN; this names the case where a NaN z became the
  // result.
  EXPECT_FALSE(std::isnan(box[4]) || std::isnan(box[5]));
  // A start value shows when every value of the axis is the identity.
  for (std::size_t i = 0; i < n; ++i) v[i].x = inf;
  box[0] = 7.0f;
  q.parallel_for(sycl::range<1>(n), sycl::reduction(box, sycl::minimum<>()),
                 [=](sycl::id<1> i, auto& m) { m.combine(v[i].x); });
  q.wait_and_throw();
  EXPECT_EQ(box[0], 7.0f);
  sycl::free(v, q);
  sycl::free(box, q);
}

// Buffer variables, initialize_to_identity, an explicit identity, and the reducer operators.
TEST(NdReduction, BufferVariablesAndInitialValues) {
  // sum keeps its start 10; reset_sum's 123456 must be discarded by initialize_to_identity.
  std::int64_t sum = 10, reset_sum = 123456;
  std::uint32_t bits = 0x100u, prod_start = 3u;
  {
    sycl::queue q;
    sycl::buffer<std::int64_t, 1> s(&sum, 1), r(&reset_sum, 1);
    sycl::buffer<std::uint32_t, 1> b(&bits, 1), p(&prod_start, 1);
    q.submit([&](sycl::handler& cgh) {
      auto rs = sycl::reduction(s, cgh, sycl::plus<>());
      auto rr = sycl::reduction(r, cgh, sycl::plus<std::int64_t>(),
                                sycl::property_list{sycl::property::reduction::initialize_to_identity{}});
      auto rb = sycl::reduction(b, cgh, sycl::bit_or<>());
      auto rp = sycl::reduction(p, cgh, 1u, sycl::multiplies<std::uint32_t>());
      // 300 × 100 = 30000 items with linear ids 0..29999: the sum is 29999·30000/2 + 10 and the
      // count 30000.
      cgh.parallel_for(sycl::range<2>(300, 100), rs, rr, rb, rp,
                       [=](sycl::item<2> it, auto& s1, auto& s2, auto& o, auto& m) {
                         s1 += static_cast<std::int64_t>(it.get_linear_id());
                         ++s2;
                         // The second index runs 0..99 and sets every bit 0..7 (0xff); ORed with
                         // the start 0x100 that is 0x1ff.
                         o |= 1u << (it.get_id(1) % 8);
                         // Three items double the start 3: 3·2·2·2 = 24; the explicit identity 1
                         // adds nothing.
                         if (it.get_linear_id() < 3) m *= 2u;
                       });
    });
  }
  EXPECT_EQ(sum, 10 + 30000LL * 29999 / 2);
  EXPECT_EQ(reset_sum, 30000);
  EXPECT_EQ(bits, 0x1ffu);
  EXPECT_EQ(prod_start, 24u);
}

// A null variable is refused (errc::invalid) instead of being written.
TEST(NdReduction, NullVariableIsRefused) {
  std::vector<sycl::errc> seen;
  {
    // The handler records errors raised asynchronously and the catch below those thrown at once,
    // so exactly one is expected either way.
    sycl::queue q([&](sycl::exception_list l) {
      for (auto& e : l) {
        try {
          std::rethrow_exception(e);
        } catch (const sycl::exception& x) {
          seen.push_back(static_cast<sycl::errc>(x.code().value()));
        }
      }
    });
    try {
      q.parallel_for(sycl::range<1>(10), sycl::reduction(static_cast<int*>(nullptr), sycl::plus<int>()),
                     [=](sycl::id<1>, auto& r) { r += 1; });
      q.wait_and_throw();
    } catch (const sycl::exception& x) {
      seen.push_back(static_cast<sycl::errc>(x.code().value()));
    }
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], sycl::errc::invalid);
}

// operator== compares the object's bytes, so the float sums must match bit for bit.
struct Results {
  float range_sum;
  float nd_sum;
  std::int32_t nd_max;
  bool operator==(const Results& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

// Float sums whose rounding depends on the order of the additions: a range kernel and an
// nd-range kernel with a barrier, each with the same result bits on 1, 3 and 8 threads.
Results run_with_threads(int threads) {
  const int saved = omp_get_max_threads();
  omp_set_num_threads(threads);
  constexpr std::size_t n = 1 << 20;
  sycl::queue q;
  float* data = sycl::malloc_shared<float>(n, q);
  // Values 0..999 scaled by 2^0 down to 2^-22, so the rounding depends on the order of additions;
  // i = 1 gives 761 · 2^-1 = 380.5.
  for (std::size_t i = 0; i < n; ++i) data[i] = std::ldexp(static_cast<float>((i * 2654435761u) % 1000), -static_cast<int>(i % 23));
  Results* r = sycl::malloc_shared<Results>(1, q);
  *r = Results{0.5f, 0.25f, 0};
  q.parallel_for(sycl::range<1>(n), sycl::reduction(&r->range_sum, sycl::plus<float>()),
                 [=](sycl::id<1> i, auto& s) { s += data[i]; });
  q.submit([&](sycl::handler& cgh) {
    sycl::local_accessor<float, 1> tile(64, cgh);
    // 16384 groups of 8 × 8 = 64 items: one item per element of data and one per tile entry.
    cgh.parallel_for(sycl::nd_range<2>({1024, 1024}, {8, 8}), sycl::reduction(&r->nd_sum, sycl::plus<>()),
                     sycl::reduction(&r->nd_max, sycl::maximum<>()), [=](sycl::nd_item<2> it, auto& s, auto& m) {
                       const std::size_t l = it.get_local_linear_id();
                       tile[l] = data[it.get_global_linear_id()];
                       s += tile[l];
                       it.barrier();
                       // 63 - l permutes each tile, so every element also adds half its value
                       // once: the total is 0.25 + 1.5 × the data sum.
                       s += tile[63 - l] * 0.5f;
                       // The cast truncates, so values below 1 count as 0.
                       m.combine(static_cast<std::int32_t>(tile[(l + 1) % 64]));
                     });
  });
  q.wait_and_throw();
  const Results out = *r;
  sycl::free(data, q);
  sycl::free(r, q);
  omp_set_num_threads(saved);
  return out;
}

TEST(NdReduction, SameResultOnAnyNumberOfThreads) {
  const Results one = run_with_threads(1);
  EXPECT_TRUE(one == run_with_threads(8));
  EXPECT_TRUE(one == run_with_threads(3));
  EXPECT_EQ(one.nd_max, 999);
  double exact = 0.0;
  for (std::size_t i = 0; i < (1u << 20); ++i)
    exact += std::ldexp(static_cast<double>((i * 2654435761u) % 1000), -static_cast<int>(i % 23));
  EXPECT_NEAR(one.range_sum, 0.5 + exact, 1e-4 * exact);
  EXPECT_NEAR(one.nd_sum, 0.25 + 1.5 * exact, 1e-4 * exact);
}

}  // namespace
