// Seeding and batching shared by the path-tracing drivers: the batch split, the batch weight and
// the seed scan.
#include "flow/seed_batches.hpp"
#include "float_bits.hpp"
#include "random/xorshift.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using flow_common::Batch;
using random_helpers::unit_bits;
using random_helpers::xorshift32;

// One expected split: the seed count, the batch count, and the first and last batch; each batch
// covers short_count + full_count seeds starting at index first.
struct BatchCase {
    int seeds;
    std::size_t batches;
    Batch first, last;
};

// The expectations fit batches of ceil(seeds / 32) seeds. 33 seeds give 16 batches of 2 and a last
// batch of 1 at index 32. 262145 seeds give 8193 per batch, so the last starts at 31 x 8193 =
// 253983 and holds 8162. 1000000 seeds divide into 32 batches of 31250.
TEST(SeedBatches, SplitsSeedsIntoAtMost32Batches) {
    const BatchCase cases[] = {
        {1, 1, {0, 1, 0}, {0, 1, 0}},
        {33, 17, {0, 1, 1}, {32, 0, 1}},
        {262145, 32, {0, 1, 8192}, {31u * 8193u, 0, 8162}},
        {1000000, 32, {0, 23058, 8192}, {31u * 31250u, 23058, 8192}},
    };
    for (const BatchCase& c : cases) {
        const std::vector<Batch> plan = flow_common::plan_batches(c.seeds);
        ASSERT_EQ(plan.size(), c.batches) << c.seeds;
        // Each batch must start where the previous one ended, and the total must reach the seed
        // count, so the plan has no gap and no overlap.
        std::uint64_t covered = 0;
        for (const Batch& b : plan) {
            EXPECT_EQ(b.first, covered) << c.seeds;
            covered += b.short_count + b.full_count;
        }
        EXPECT_EQ(covered, static_cast<std::uint64_t>(c.seeds));
        for (const auto& [want, got] : {std::pair{c.first, plan.front()}, std::pair{c.last, plan.back()}}) {
            EXPECT_EQ(got.first, want.first) << c.seeds;
            EXPECT_EQ(got.short_count, want.short_count) << c.seeds;
            EXPECT_EQ(got.full_count, want.full_count) << c.seeds;
        }
    }
    // Zero seeds give an empty plan, not one empty batch.
    EXPECT_TRUE(flow_common::plan_batches(0).empty());
}

// w = a + (b - a) t: Orvo.AdaptiveCpp as c = -0.25 - 0.7 N / cells, w = (a - inv N) c + a with
// both multiply-adds fused and the total fused too; Orvo.oneAPI with every step rounded.
float fused_weight(float n, float short_count, float quota, float s, float cells) {
    // fmin returns the non-NaN operand, so a NaN step value gives 16 here, as short_steps does
    // below.
    const float m = std::fmin(s, 16.0f);
    const float inv = 1.0f / std::fma(short_count, m, quota * s);
    // In the first case (100 seeds, short_count 0, quota 3, s 10), m is 10 and the nominal length
    // is 30, so a = 20 x 3 / 30 = 2.
    const float a = inv * ((m + s) * (short_count + quota));
    // c is minus the interpolation factor: -0.25 - 70 / 1000 = -0.32 in the first case. With b =
    // 100 / 30, the weight is about 2 + 1.333 x 0.32 = 2.43.
    const float c = -0.25f - (0.7f * n) / cells;
    return std::fma(std::fma(-inv, n, a), c, a);
}
float rounded_weight(float n, float short_count, float quota, float s, float cells) {
    const float m = std::fmin(s, 16.0f);
    const float inv = 1.0f / (short_count * m + quota * s);
    const float a = inv * ((m + s) * (short_count + quota));
    const float b = inv * n;
    const float t = 0.25f + (0.7f * n) / cells;
    return a + (b - a) * t;
}

TEST(SeedBatches, BatchWeightAgainstHandValueAndItsZeroCases) {
    struct Case {
        int seeds, short_count, quota;
        float s;
        std::uint64_t cells;
        bool forms_differ;
    };
    const Case cases[] = {
        {100, 0, 3, 10.0f, 1000, false}, {1000, 7, 31, 130.5f, 4096, true}, {33, 1, 1, 66.0f, 64, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seeds);
        const float args[] = {static_cast<float>(c.seeds), static_cast<float>(c.short_count),
                              static_cast<float>(c.quota), c.s, static_cast<float>(c.cells)};
        const float fused = fused_weight(args[0], args[1], args[2], args[3], args[4]);
        const float rounded = rounded_weight(args[0], args[1], args[2], args[3], args[4]);
        EXPECT_TRUE(same_bits(fused, flow_common::batch_weight<false>(c.seeds, c.short_count, c.quota, c.s, c.cells)));
        EXPECT_TRUE(same_bits(rounded, flow_common::batch_weight<true>(c.seeds, c.short_count, c.quota, c.s, c.cells)));
        // The two comparisons above can tell the template arguments apart only in the cases where
        // forms_differ is true.
        EXPECT_EQ(fused != rounded, c.forms_differ);
    }

    // A zero step value makes the nominal length 0: the weight would be NaN.
    EXPECT_EQ(flow_common::batch_weight(100, 0, 3, 0.0f, 1000), 0.0f);
    EXPECT_EQ(flow_common::batch_weight(100, 4, 3, -5.0f, 1000), 0.0f);
    // Zero, negative, infinite and NaN step values all give a weight of 0 rather than a NaN or
    // infinite one.
    EXPECT_EQ(flow_common::batch_weight(100, 4, 3, std::numeric_limits<float>::infinity(), 1000), 0.0f);
    // A NaN step value takes 16 for the short traces, and the weight is not finite.
    EXPECT_EQ(flow_common::short_steps(std::numeric_limits<float>::quiet_NaN()), 16.0f);
    EXPECT_EQ(flow_common::batch_weight(100, 4, 3, std::numeric_limits<float>::quiet_NaN(), 1000), 0.0f);
}

// Builds a rows x cols buffer from row-major values, which need rows x cols entries; the host
// accessor is released on return.
sycl::buffer<float, 2> mask_grid(int rows, int cols, const std::vector<float>& values) {
    sycl::buffer<float, 2> b{sycl::range<2>(rows, cols)};
    sycl::host_accessor a(b, sycl::write_only, sycl::no_init);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) a[y][x] = values[y * cols + x];
    return b;
}

// The jitter added to 0.1 into the cell: fused in Orvo.AdaptiveCpp, rounded apart in Orvo.oneAPI.
float jitter(std::uint32_t state, int coordinate, bool oneapi = false) {
    // The fused form rounds the scaled draw plus the offset once, the rounded form twice.
    const float draw = static_cast<float>(unit_bits(state));
    const float base = static_cast<float>(coordinate) + 0.1f;
    return oneapi ? draw * 1.8626452e-10f + base : std::fma(draw, 1.8626452e-10f, base);
}

TEST(SeedBatches, ScanWithoutMaskSeedsEveryCellInRowMajorOrder) {
    // A 1 x 1 zero mask on a 3 x 2 scan still seeds all six cells, unlike the masked scan, where a
    // zero cell never seeds.
    sycl::buffer<float, 2> no_mask = mask_grid(1, 1, {0.0f});
    const std::vector<sycl::float2> points = flow_common::scatter_seeds<false>(no_mask, 3, 2, 5);
    ASSERT_EQ(points.size(), 6u);
    // The state is advanced before each draw: two draws per cell, y first and then x, with no test
    // draw when there is no mask.
    std::uint32_t state = 5;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            state = xorshift32(state);
            const float py = jitter(state, y);
            state = xorshift32(state);
            const float px = jitter(state, x);
            // Points come out row-major, at index y x 3 + x.
            const sycl::float2 p = points[y * 3 + x];
            EXPECT_TRUE(same_bits(px, p.x())) << y << "," << x;
            EXPECT_TRUE(same_bits(py, p.y())) << y << "," << x;
        }
    // Seed 0 starts from the replacement state.
    EXPECT_TRUE(same_bits(flow_common::scatter_seeds(no_mask, 3, 2, 0)[4].x(),
                          flow_common::scatter_seeds(no_mask, 3, 2, 0xA2351342u)[4].x()));
}

// 0 and below never seed, above 1 always; 1 seeds unless the draw is exactly 1. A NaN cell
// seeds in Orvo.AdaptiveCpp and does not in Orvo.oneAPI.
TEST(SeedBatches, MaskedScanDrawsOnceToTestAndTwiceToSeed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> mask{0.0f, -1.0f, 2.0f, nan, 1.0f, 0.0f};
    sycl::buffer<float, 2> grid = mask_grid(2, 3, mask);
    for (const bool oneapi : {false, true}) {
        SCOPED_TRACE(oneapi ? "oneAPI" : "AdaptiveCpp");
        const std::vector<sycl::float2> points = oneapi ? flow_common::scatter_seeds<true>(grid, 3, 2, 9)
                                                        : flow_common::scatter_seeds<false>(grid, 3, 2, 9);
        std::vector<sycl::float2> expected;
        std::uint32_t state = 9;
        for (int i = 0; i < 6; ++i) {
            // The test draw is taken for every cell, so a cell that does not seed still advances
            // the state once.
            state = xorshift32(state);
            const float u = random_helpers::unit_float(state);
            // By the mask, the 2 and 1 cells seed, the 0 and -1 cells do not, and the NaN cell
            // seeds only in the fused form. That gives three points fused and two rounded.
            if (std::isnan(mask[i]) ? oneapi : u >= mask[i]) continue;
            state = xorshift32(state);
            const float py = jitter(state, i / 3, oneapi);
            state = xorshift32(state);
            expected.emplace_back(jitter(state, i % 3, oneapi), py);
        }
        ASSERT_EQ(points.size(), oneapi ? 2u : 3u);
        ASSERT_EQ(expected.size(), points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_TRUE(same_bits(expected[i].x(), points[i].x()));
            EXPECT_TRUE(same_bits(expected[i].y(), points[i].y()));
        }
        // Row 1, column 0 is the NaN cell: the second point without it, the third with.
        EXPECT_EQ(static_cast<int>(points[1].y()), 1);
        EXPECT_EQ(static_cast<int>(points[1].x()), oneapi ? 1 : 0);
    }
}

// The seed points of a whole mask-free scan: the jitter's rounding differs between the forms.
TEST(SeedBatches, JitterRoundingDiffersBetweenTheForms) {
    sycl::buffer<float, 2> no_mask = mask_grid(1, 1, {0.0f});
    // With the same seed and no mask, both forms take identical draws, so only the jitter's
    // rounding separates them.
    const std::vector<sycl::float2> fused = flow_common::scatter_seeds<false>(no_mask, 10, 10, 9);
    const std::vector<sycl::float2> rounded = flow_common::scatter_seeds<true>(no_mask, 10, 10, 9);
    ASSERT_EQ(fused.size(), rounded.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < fused.size(); ++i) {
        // Between 8 and 16 one float step is 2^-20, about 9.5e-7, so the bound admits a difference
        // of one step.
        EXPECT_LE(std::fabs(fused[i].x() - rounded[i].x()), 1e-6f);
        differ += (fused[i].x() != rounded[i].x() || fused[i].y() != rounded[i].y()) ? 1 : 0;
    }
    EXPECT_GT(differ, 0u);
}

TEST(SeedBatches, SeedZeroScansLikeItsReplacementButShufflesDifferently) {
    sycl::buffer<float, 2> no_mask = mask_grid(1, 1, {0.0f});
    auto zero = flow_common::prepare_seeds(no_mask, 8, 8, 0);
    auto replaced = flow_common::prepare_seeds(no_mask, 8, 8, 0xA2351342u);
    ASSERT_TRUE(zero && replaced);
    sycl::host_accessor a(zero->seeds, sycl::read_only), b(replaced->seeds, sycl::read_only);
    bool differ = false;
    // At least one of the 64 stored points must differ between seed 0 and its replacement.
    for (int i = 0; i < 64; ++i) differ = differ || a[i].x() != b[i].x() || a[i].y() != b[i].y();
    EXPECT_TRUE(differ);

    sycl::buffer<float, 2> zeros = mask_grid(2, 2, {0.0f, 0.0f, 0.0f, 0.0f});
    // An all-zero mask seeds no cell, and the result then tests false.
    EXPECT_FALSE(flow_common::prepare_seeds(zeros, 2, 2, 1));
}

}  // namespace
