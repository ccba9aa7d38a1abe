// Building, clearing and rebuilding the levels of the erosion pyramid.
#include "erosion/erosion_level.hpp"
#include "erosion/erosion_rebuild.hpp"
#include "resampling/magic_arithmetic.hpp"
#include "runtime/create_buffer.hpp"

#include "host_grids.hpp"

#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using parallel_erosion::LaplacianLevel;
using parallel_erosion::rebuild_cell;
using grid = sycl::buffer<float, 2>;

// A filler for grids that the level must either leave alone or clear; either outcome shows up
// afterwards.
const float nan = std::numeric_limits<float>::quiet_NaN();

using test_grids::fill;
using test_grids::read;
using test_grids::write;

// A deterministic wavy ramp, scale * sin(0.37 i) + 0.01 i; i = 0 gives 0, and i = 1 gives about
// 0.362 * scale + 0.01.
std::vector<float> ramp(std::size_t n, float scale) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = scale * std::sin(0.37f * static_cast<float>(i)) + 0.01f * i;
    return v;
}

// Compares bit patterns, so NaNs and the sign of zero must match too; vectors of different length
// never match.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
    return true;
}

struct ErosionLevel : ::testing::Test {
    sycl::queue q{sycl::property_list{sycl::property::queue::in_order{}}};

    // A base level over host vectors of rows x columns; a layer when `layer` is given.
    LaplacianLevel base(sycl::range<2> r, std::vector<float>& heights, std::vector<float>& flow,
                        std::vector<float>& deposition, std::vector<float>& erosion, float* layer = nullptr) {
        // Without a layer the mask grids are single cells. Both start as NaN so a test can tell
        // whether building the level cleared them.
        const sycl::range<2> mask_range = layer != nullptr ? r : sycl::range<2>(1, 1);
        grid mask(mask_range), mask_next(mask_range);
        fill(mask, nan);
        fill(mask_next, nan);
        // The heights and outputs wrap the host vectors. The layer pointer may be null, which the
        // level reports through has_layer.
        return LaplacianLevel(create_buffer(heights.data(), r, q, true), create_buffer(flow.data(), r, q, true),
                              create_buffer(deposition.data(), r, q, true), create_buffer(erosion.data(), r, q, true),
                              create_buffer(layer, r, q, false), mask, mask_next, q);
    }
};

// The outputs are cleared whatever the host left in them; the heights and the layer stay; the
// mask grids are cleared only with a layer.
TEST_F(ErosionLevel, BaseLevelClearsTheOutputsOnly) {
    // The outputs start as NaN, 1e30 and -2, so clearing shows whatever the host left in them.
    for (bool with_layer : {false, true}) {
        SCOPED_TRACE(with_layer);
        const sycl::range<2> r(5, 7);
        std::vector<float> heights = ramp(35, 3.0f), flow(35, nan), deposition(35, 1e30f), erosion(35, -2.0f);
        std::vector<float> layer = ramp(35, 1.0f);
        const std::vector<float> heights_in = heights, layer_in = layer;
        {
            LaplacianLevel level = base(r, heights, flow, deposition, erosion, with_layer ? layer.data() : nullptr);
            EXPECT_EQ(level.has_layer(), with_layer);
            EXPECT_EQ(level.finer, nullptr);
            EXPECT_EQ(level.range, r);
            EXPECT_EQ(read(level.shape_delta), std::vector<float>(35, 0.0f));
            // The level's working grids start at zero: the change sums as 64-bit integers, the
            // weight counts as ints.
            EXPECT_EQ(read(level.change_sums), std::vector<std::int64_t>(35, 0));
            EXPECT_EQ(read(level.weight_counts), std::vector<int>(35, 0));
            if (with_layer) {
                EXPECT_EQ(read(level.shape_mask), std::vector<float>(35, 0.0f));
                EXPECT_EQ(read(level.shape_mask_next), std::vector<float>(35, 0.0f));
            } else {
                EXPECT_EQ(level.shape_mask.size(), 1u);
                EXPECT_TRUE(std::isnan(read(level.shape_mask)[0])) << "untouched without a layer";
            }
        }
        EXPECT_EQ(flow, std::vector<float>(35, 0.0f));
        EXPECT_EQ(deposition, std::vector<float>(35, 0.0f));
        EXPECT_EQ(erosion, std::vector<float>(35, 0.0f));
        EXPECT_EQ(heights, heights_in);
        EXPECT_EQ(layer, layer_in);
    }
}

// Odd sizes halve downward (769 x 1025 gives 384 x 512); the detail is the finer heights less
// the doubled coarse heights; a missing layer is one shared cell on every level.
TEST_F(ErosionLevel, CoarserLevelsHalveAndRecordTheDetail) {
    // Odd sizes lose the last row and column: 769 / 2 = 384 and 1025 / 2 = 512, then 192 x 256 on
    // the next level.
    const sycl::range<2> r(769, 1025);
    const std::size_t n = r.size();
    std::vector<float> heights = ramp(n, 5.0f), flow(n), deposition(n), erosion(n), layer = ramp(n, 0.5f);
    for (bool with_layer : {false, true}) {
        SCOPED_TRACE(with_layer);
        LaplacianLevel fine = base(r, heights, flow, deposition, erosion, with_layer ? layer.data() : nullptr);
        // Each coarser level is built from a pointer to the finer one, which it records as
        // `finer`.
        LaplacianLevel coarse(q, &fine);
        LaplacianLevel coarsest(q, &coarse);
        EXPECT_EQ(coarse.range, sycl::range<2>(384, 512));
        EXPECT_EQ(coarsest.range, sycl::range<2>(192, 256));
        EXPECT_EQ(coarse.finer, &fine);
        EXPECT_EQ(coarse.heights.get_range(), coarse.range);
        EXPECT_EQ(coarse.has_layer(), with_layer);
        if (with_layer) {
            EXPECT_EQ(coarse.layer.get_range(), coarse.range);
            EXPECT_EQ(read(coarsest.shape_mask), std::vector<float>(coarsest.range.size(), 0.0f));
        } else {
            // Without a layer, every level refers to the base level's one-cell layer.
            EXPECT_TRUE(coarse.layer == fine.layer && coarsest.layer == fine.layer) << "one shared cell";
        }
        EXPECT_EQ(coarse.shape_mask.get_range(), coarse.range) << "masks of the level's size either way";
        EXPECT_EQ(read(coarse.flow_map), std::vector<float>(coarse.range.size(), 0.0f));

        const std::vector<float> c = read(coarse.heights), d = read(fine.detail);
        bool all = true;
        // The loops stop at the first mismatch, so a bad grid reports one cell, not all 788225.
        for (int y = 0; y < 769 && all; ++y)
            for (int x = 0; x < 1025 && all; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * 1025 + x;
                const float sum = resampling::upsample_magic_sum(c.data(), 384, 512, y, x);
                // The expected detail is the finer height less one sixteenth of the coarse
                // heights' upsampling sum. It is formed with one fused multiply-add so the bits
                // agree exactly.
                all = std::bit_cast<std::uint32_t>(d[i]) ==
                      std::bit_cast<std::uint32_t>(std::fma(0.0625f, -sum, heights[i]));
                EXPECT_TRUE(all) << y << ", " << x;
            }
    }
}

// Each case in the order of operations of the rebuild: no deposit, detail through the deposit
// surface, a bump under the deposit, a dip under it.
TEST(ErosionRebuild, CellCases) {
    // The first five fields go to rebuild_cell in order as h, s, r, d, c; the last three are its
    // expected results.
    struct Case {
        const char* what;
        float h, s, r, d, c;
        float height, deposition, erosion;
    };
    // The expected erosion is r - d when that is positive and 0 otherwise: 1.0 - (-0.25) = 1.25
    // for the negative deposit, and 0.25 - 0.75 floored to 0 with no deposit. Where d reaches s,
    // the height gains (d - s) * k with k = c / r, e.g. 0.1 / 0.2 = 0.5. For the bump, t = 2 *
    // 0.25 / 1 - 0.25 = 0.25, so the height rises by t * d = 0.0625 and the deposit falls by as
    // much.
    const Case cases[] = {
        {"no deposit", 1.5f, 0.0f, 0.25f, 0.75f, 0.5f, 1.5f + 0.75f, 0.0f, 0.0f},
        {"negative deposit", 1.5f, -0.5f, 1.0f, -0.25f, 0.5f, 1.5f + -0.25f, -0.5f, 1.0f - -0.25f},
        {"detail through the surface", 2.0f, 0.5f, 0.2f, 0.75f, 0.1f, 2.0f + (0.75f - 0.5f) * (0.1f / 0.2f), 0.0f,
         0.0f},
        {"detail through the surface, k floored", 2.0f, 0.5f, 10.0f, 0.75f, 0.1f, 2.0f + (0.75f - 0.5f) * 0.1f, 0.0f,
         10.0f - 0.75f},
        {"detail at the surface", 2.0f, 0.5f, 0.1f, 0.5f, 0.1f, 2.0f + (0.5f - 0.5f) * 1.0f, 0.0f, 0.0f},
        {"zero erosion: k = 1", 1.0f, 0.5f, 0.0f, 1.0f, 0.1f, 1.0f + (1.0f - 0.5f), 0.0f, 0.0f},
        {"zero erosion and spacing: k = 1", 1.0f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f + (1.0f - 0.5f), 0.0f, 0.0f},
        {"bump", 1.0f, 1.0f, 0.5f, 0.25f, 0.25f, 1.0f + ((2.0f * 0.25f) / 1.0f - 0.25f) * 0.25f,
         1.0f - ((2.0f * 0.25f) / 1.0f - 0.25f) * 0.25f, 0.5f - 0.25f},
        {"bump on a deposit over 8c: t < 0", 1.0f, 4.0f, 0.0f, 0.5f, 0.25f, 1.0f + ((2.0f * 0.25f) / 4.0f - 0.25f) * 0.5f,
         4.0f - ((2.0f * 0.25f) / 4.0f - 0.25f) * 0.5f, 0.0f},
        {"bump, t capped at 1", 1.0f, 1.0f, 0.0f, 0.5f, 10.0f, 1.0f + 0.5f, 1.0f - 0.5f, 0.0f},
        {"dip stays buried", 1.0f, 1.0f, 0.0f, -0.5f, 0.25f, 1.0f, 1.0f, 0.5f},
    };
    // The results are compared as bits, so each expected value must come from the same float
    // operations.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const parallel_erosion::RebuiltCell cell = rebuild_cell(c.h, c.s, c.r, c.d, c.c);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(cell.height), std::bit_cast<std::uint32_t>(c.height));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(cell.deposition), std::bit_cast<std::uint32_t>(c.deposition));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(cell.erosion), std::bit_cast<std::uint32_t>(c.erosion));
    }
    EXPECT_LT(rebuild_cell(1.0f, 4.0f, 0.0f, 0.5f, 0.25f).height, 1.0f) << "the bump ends below the smooth surface";
    // NaN fails s > 0, so it takes the no-deposit path and the height is h + d.
    const auto buried = rebuild_cell(1.0f, nan, 0.5f, 0.25f, 0.1f);
    EXPECT_EQ(buried.height, 1.0f + 0.25f) << "a deposit that is not a number counts as none";
}

// A 5 x 7 level rebuilt from its 2 x 3 neighbour: the odd last row and column clamp their
// centre, every cell is the rebuild of the doubled coarse grids, and the flow, shaping and
// detail grids of the finer level are left alone.
TEST_F(ErosionLevel, ReconstructionOnAnOddFixture) {
    const sycl::range<2> r(5, 7);
    std::vector<float> heights = ramp(35, 2.0f), flow(35), deposition(35), erosion(35);
    LaplacianLevel fine = base(r, heights, flow, deposition, erosion);
    LaplacianLevel coarse(q, &fine);
    ASSERT_EQ(coarse.range, sycl::range<2>(2, 3));

    // Coarse heights, deposits and erosion mix positive, zero and negative deposits so that all
    // four rebuild cases occur.
    const std::vector<float> ch{1.0f, 2.0f, 3.0f, 1.5f, 0.5f, -1.0f};
    const std::vector<float> cs{0.0f, 0.6f, 2.5f, 0.05f, 1.0f, -0.2f};
    const std::vector<float> cr{0.0f, 0.3f, 0.1f, 0.0f, 0.02f, 0.5f};
    std::vector<float> detail(35);
    // The detail values run from -1.0 to 1.0 in steps of 0.2, taken in the order of (5i) mod 11.
    for (int i = 0; i < 35; ++i) detail[i] = 0.2f * static_cast<float>((i * 5) % 11) - 1.0f;
    write(coarse.heights, ch);
    write(coarse.deposition_map, cs);
    write(coarse.erosion_map, cr);
    write(fine.detail, detail);
    // The flow and shaping grids get markers that the rebuild must leave in place.
    fill(fine.flow_map, 7.0f);
    fill(fine.shape_delta, 9.0f);

    parallel_erosion::Parameters p{};
    p.world_size = 3.0f;
    p.height_scale = 2.0f;
    coarse.reconstruct_previous_level(p);
    // The expected last argument to rebuild_cell for these parameters: 3 / (3 * 2) = 0.5.
    const float c = 3.0f / (3.0f * 2.0f);

    std::vector<float> eh, es, er;
    int cases[4] = {0, 0, 0, 0};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            // The expected cell rebuilds the upsampled coarse values with the fine detail, through
            // the same helpers the level has to match.
            const float h = resampling::upsample_magic(ch.data(), 2, 3, y, x);
            const float s = resampling::upsample_magic(cs.data(), 2, 3, y, x);
            const float e = resampling::upsample_magic(cr.data(), 2, 3, y, x);
            const float d = detail[y * 7 + x];
            const auto cell = rebuild_cell(h, s, e, d, c);
            eh.push_back(cell.height);
            es.push_back(cell.deposition);
            er.push_back(cell.erosion);
            // Sorts each cell into the rebuild's branches: 0 when s is not above 0 (NaN included),
            // 1 when the detail reaches the deposit, 2 for a bump, 3 for a dip.
            ++cases[!(s > 0.0f) ? 0 : !(s - d > 0.0f) ? 1 : d > 0.0f ? 2 : 3];
        }
    // A fixture change that no longer reaches a branch fails here, instead of quietly weakening
    // the test.
    for (int k = 0; k < 4; ++k) EXPECT_GT(cases[k], 0) << "the fixture reaches case " << k;
    EXPECT_TRUE(same_bits(read(fine.heights), eh));
    EXPECT_TRUE(same_bits(read(fine.deposition_map), es));
    EXPECT_TRUE(same_bits(read(fine.erosion_map), er));
    for (float v : read(fine.erosion_map)) EXPECT_GE(v, 0.0f);
    EXPECT_EQ(read(fine.flow_map), std::vector<float>(35, 7.0f));
    EXPECT_EQ(read(fine.shape_delta), std::vector<float>(35, 9.0f));
    EXPECT_TRUE(same_bits(read(fine.detail), detail));
}

}  // namespace
