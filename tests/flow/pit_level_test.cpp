// The pit-filling pyramid: how deep it goes, and building and rebuilding its levels.
#include "flow/color_transport_parameters.hpp"
#include "flow/flow_parameters.hpp"
#include "flow/pit_plan.hpp"
#include "pit_grids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace pit_test;

// Depth and coarsest level: (rows >> (depth - 1), cols >> (depth - 1)).
TEST(PitPlan, LevelsFollowTheWidthAndStopBeforeAnEmptyLevel) {
    struct Case {
        std::int64_t rows, cols;
        int depth;
    };
    const Case cases[] = {
        {512, 511, 1},  {512, 512, 2}, {9, 1023, 2},
        {9, 1024, 3},   {64, 4096, 5},  // coarsest 4 x 256
        {5, 4096, 3},                   // a short wide grid: five levels asked for, coarsest 1 x 1024
        {1, 4096, 1},   {4096, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
        EXPECT_EQ(pit_filling::pyramid_depth(c.rows, c.cols, static_cast<std::int32_t>(c.cols)), c.depth);
    }
    for (int width : {255, 0, -1, -4096, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(width);
        EXPECT_LT(pit_filling::requested_levels(width), 1);
    }
    EXPECT_EQ(pit_filling::requested_levels(std::numeric_limits<int>::max()), 24);
}

template <class Level>
struct PitLevel : ::testing::Test {};
using LevelTypes = ::testing::Types<color_transport::LaplacianLevel, flow::LaplacianLevel>;
TYPED_TEST_SUITE(PitLevel, LevelTypes);

// Either way of clearing the mask gives a cleared mask on the new level.
TYPED_TEST(PitLevel, SubsequentLevelIsHalfTheSizeWithAClearedMaskAndTheDetailBelow) {
    using Level = TypeParam;
    sycl::queue q = in_order_queue();
    const std::vector<float> heights = rough_terrain(256, 512);
    grid filled = make_grid({256, 512}, heights);
    Level base(filled, q);
    EXPECT_EQ(base.finer, nullptr);
    EXPECT_EQ(base.range, sycl::range<2>(256, 512));
    EXPECT_EQ(base.detail.get_range(), base.range);
    EXPECT_TRUE(base.heights == filled) << "the base shares the working grid";

    typename Level::parameters params{};
    auto coarse = base.create_subsequent_level(params);
    EXPECT_EQ(coarse->range, sycl::range<2>(128, 256));
    EXPECT_EQ(coarse->finer, &base);
    EXPECT_EQ(read(coarse->fill_mask), std::vector<float>(128 * 256, 0.0f));
    const std::vector<float> detail = read(base.detail);
    EXPECT_NE(std::count(detail.begin(), detail.end(), 0.0f), static_cast<long>(detail.size()));
    EXPECT_EQ(read(filled), heights) << "making a level leaves the heights as they were";
}

// The doubling of a coarse grid G (rc x cc) at fine cell (y, x), written as the rebuild forms
// it: the sum 9 G(yc, xc) + 3 (G(yn, xc) + G(yc, xn)) + G(yn, xn) in two fused steps.
float doubling_sum(const std::vector<float>& g, int rc, int cc, int y, int x) {
    const auto clamp = [](int i, int n) { return std::min(std::max(i, 0), n - 1); };
    const int yn = clamp(y / 2 + (y % 2 == 1 ? 1 : -1), rc), xn = clamp(x / 2 + (x % 2 == 1 ? 1 : -1), cc);
    const int yc = clamp(y / 2, rc), xc = clamp(x / 2, cc);
    const auto at = [&](int r, int c) { return g[static_cast<std::size_t>(r) * cc + c]; };
    return std::fma(3.0f, at(yn, xc) + at(yc, xn), std::fma(9.0f, at(yc, xc), at(yn, xn)));
}

struct Rebuild : ::testing::Test {
    // An odd fine level (7 x 9), so the last row and column map one past the 3 x 4 coarse grid.
    static constexpr int rows = 7, cols = 9, rc = 3, cc = 4;
    sycl::queue q = in_order_queue();
    std::vector<float> fine_heights = rough_terrain(rows, cols);
    grid filled = make_grid({rows, cols}, fine_heights);
    color_transport::LaplacianLevel base{filled, q};
    color_transport::Parameters params{};
    std::unique_ptr<color_transport::LaplacianLevel> coarse = base.create_subsequent_level(params);

    std::vector<float> rebuild_with_mask(const std::vector<float>& mask) {
        write(coarse->fill_mask, mask);
        coarse->reconstruct(params);
        return read(filled);
    }
    float kept(const std::vector<float>& coarse_heights, const std::vector<float>& detail, int y, int x) {
        return std::fma(0.0625f, doubling_sum(coarse_heights, rc, cc, y, x), detail[y * cols + x]);
    }
    float dropped(const std::vector<float>& coarse_heights, int y, int x) {
        return std::fma(0.0625f, doubling_sum(coarse_heights, rc, cc, y, x), -0.0f);
    }
};

TEST_F(Rebuild, UnmarkedCoarseLevelGivesTheFinerHeightsBack) {
    const std::vector<float> rebuilt = rebuild_with_mask(std::vector<float>(rc * cc, 0.0f));
    for (std::size_t i = 0; i < rebuilt.size(); ++i)
        EXPECT_NEAR(rebuilt[i], fine_heights[i], 1e-5f * (1.0f + std::fabs(fine_heights[i]))) << i;
}

// Coarse cell (0, 0) marked: fine cell (2, 2) draws on it as its diagonal (weight 1/16) and
// loses its detail; fine cell (4, 4) draws on coarse rows and columns 1 and 2 only and keeps it.
TEST_F(Rebuild, AMarkAnywhereAmongTheFourFeedingCellsDropsTheDetail) {
    const std::vector<float> coarse_heights = read(coarse->heights), detail = read(base.detail);
    std::vector<float> mask(rc * cc, 0.0f);
    mask[0] = 1.0f;
    const std::vector<float> rebuilt = rebuild_with_mask(mask);
    EXPECT_EQ(float_bits(rebuilt[2 * cols + 2]), float_bits(dropped(coarse_heights, 2, 2)));
    EXPECT_NE(rebuilt[2 * cols + 2], fine_heights[2 * cols + 2]);
    EXPECT_EQ(float_bits(rebuilt[4 * cols + 4]), float_bits(kept(coarse_heights, detail, 4, 4)));
}

TEST_F(Rebuild, FullyMarkedLevelGivesThePlainDoublingEverywhere) {
    const std::vector<float> coarse_heights = read(coarse->heights);
    const std::vector<float> rebuilt = rebuild_with_mask(std::vector<float>(rc * cc, 1.0f));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            EXPECT_EQ(float_bits(rebuilt[y * cols + x]), float_bits(dropped(coarse_heights, y, x))) << y << ", " << x;
}

TEST_F(Rebuild, NotANumberDetailReachesKeptCellsOnly) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> detail = read(base.detail);
    detail[2 * cols + 2] = nan;  // dropped below
    detail[6 * cols + 8] = nan;  // kept: the last row and column, far from the mark
    write(base.detail, detail);
    const std::vector<float> coarse_heights = read(coarse->heights);
    std::vector<float> mask(rc * cc, 0.0f);
    mask[0] = 1.0f;
    const std::vector<float> rebuilt = rebuild_with_mask(mask);
    EXPECT_EQ(float_bits(rebuilt[2 * cols + 2]), float_bits(dropped(coarse_heights, 2, 2)));
    EXPECT_TRUE(std::isnan(rebuilt[6 * cols + 8]));
}

}  // namespace
