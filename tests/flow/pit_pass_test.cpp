// One pit-filling pass: the fill kernel's choice per cell, the mask, and many passes in a row.
#include "flow/pit_passes.hpp"
#include "pit_grids.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace pit_test;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct Pass {
    std::vector<float> heights, mask;
};

// One three-buffer pass over rows x cols heights, the mask starting at `mask_before`.
Pass one_pass(const std::vector<float>& heights, int rows, int cols, float mask_before = 0.0f) {
    sycl::queue q = in_order_queue();
    const sycl::range<2> r(static_cast<std::size_t>(rows), static_cast<std::size_t>(cols));
    grid h = make_grid(r, heights);
    grid mask = make_grid(r, std::vector<float>(heights.size(), mask_before));
    grid scratch(r);
    pit_filling::fill_pass(q, h, scratch, mask);
    return {read(h), read(mask)};
}

// Each case looks at one cell; its neighbours are listed row by row, left to right, the order
// the kernel visits them in.
struct CellCase {
    std::string what;
    int rows, cols;
    std::vector<float> heights;
    int y, x;
    float expected;
    bool marked;
};

TEST(PitFillPass, EachCellTakesItsSecondLowestNeighbourWhenAtMostOneIsLower) {
    const CellCase cases[] = {
        {"one-cell pit: raised to the second-lowest of its 8 neighbours",
         3, 3, {5, 6, 7, 8, 1, 9, 4, 3, 7}, 1, 1, 4.0f, true},
        {"one lower neighbour: raised to the second-lowest", 3, 3, {6, 9, 8, 2, 5, 7, 9, 8, 9}, 1, 1, 6.0f, true},
        {"two lower neighbours: unchanged", 3, 3, {6, 9, 8, 2, 5, 3, 9, 8, 9}, 1, 1, 5.0f, false},
        {"equal lowest values count twice: two lower neighbours", 3, 3, {9, 3, 9, 9, 5, 3, 9, 9, 9}, 1, 1, 5.0f,
         false},
        {"equal lowest values count twice: raised to the repeated value, not the next", 3, 3,
         {9, 3, 9, 9, 2, 3, 9, 9, 9}, 1, 1, 3.0f, true},
        {"equal to its second-lowest neighbour: kept and marked", 3, 3, {1, 9, 9, 9, 4, 4, 9, 9, 9}, 1, 1, 4.0f,
         true},
        {"flat: kept and marked", 3, 3, std::vector<float>(9, 2.5f), 1, 1, 2.5f, true},
        {"corner: three neighbours", 3, 3, {1, 4, 0, 6, 2, 0, 0, 0, 0}, 0, 0, 4.0f, true},
        {"edge: five neighbours", 3, 3, {7, 1, 6, 9, 3, 8, 0, 0, 0}, 0, 1, 6.0f, true},
        {"one column: above and below only", 3, 1, {4, 1, 7}, 1, 0, 7.0f, true},
        {"single neighbour, higher: raised to it", 2, 1, {1, 3}, 0, 0, 3.0f, true},
        {"single neighbour, lower: unchanged", 1, 2, {5, 3}, 0, 0, 5.0f, false},
        {"NaN cell: kept, unmarked", 3, 3, {5, 5, 5, 5, nan, 5, 5, 5, 5}, 1, 1, nan, false},
        {"NaN neighbour, a higher one after it: the higher one is second", 3, 3,
         {2, nan, 9, 9, 1, 9, 9, 9, 9}, 1, 1, 9.0f, true},
        {"NaN neighbour last: the second is NaN and the cell is kept", 3, 3, {2, 9, 9, 9, 1, 9, 9, 9, nan}, 1, 1,
         1.0f, false},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Pass after = one_pass(c.heights, c.rows, c.cols);
        const std::size_t i = static_cast<std::size_t>(c.y) * c.cols + c.x;
        EXPECT_EQ(float_bits(after.heights[i]), float_bits(c.expected)) << after.heights[i];
        EXPECT_EQ(after.mask[i], c.marked ? 1.0f : 0.0f);
    }
}

// A pass reads the previous heights only: B, with two lower neighbours before the pass, stays
// unmarked although its pit neighbour A rises to B's height in the same pass.
TEST(PitFillPass, EveryCellReadsThePreviousPass) {
    const std::vector<float> heights{9, 9, 9,    9, 9,  //
                                     9, 1, 2,    9, 9,  // A = (1, 1), B = (1, 2)
                                     9, 9, 1.5f, 9, 9,  //
                                     9, 9, 9,    9, 9};
    const Pass after = one_pass(heights, 4, 5);
    EXPECT_EQ(after.heights[6], 2.0f);
    EXPECT_EQ(after.mask[6], 1.0f);
    EXPECT_EQ(after.heights[7], 2.0f);
    EXPECT_EQ(after.mask[7], 0.0f);
}

TEST(PitFillPass, AnUnmarkedCellKeepsItsMaskValue) {
    const Pass after = one_pass({6, 9, 8, 2, 5, 3, 9, 8, 9}, 3, 3, 1.0f);
    EXPECT_EQ(after.mask, std::vector<float>(9, 1.0f));
}

// Twenty passes on rough ground with NaN cells: no height ever decreases and a mark stays.
TEST(PitFillPass, PassesNeverLowerACellNorClearAMark) {
    const int rows = 37, cols = 53;
    std::vector<float> heights = rough_terrain(rows, cols);
    heights[5 * cols + 7] = nan;
    heights[0] = nan;
    sycl::queue q = in_order_queue();
    const sycl::range<2> r(rows, cols);
    grid h = make_grid(r, heights), mask = make_grid(r, std::vector<float>(heights.size(), 0.0f)), scratch(r);
    std::vector<float> before = heights, mask_before = read(mask);
    std::size_t raised = 0;
    for (int pass = 0; pass < 20; ++pass) {
        pit_filling::fill_pass(q, h, scratch, mask);
        const std::vector<float> now = read(h), mask_now = read(mask);
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (std::isnan(before[i])) {
                ASSERT_TRUE(std::isnan(now[i])) << "pass " << pass << " cell " << i;
                ASSERT_EQ(mask_now[i], 0.0f);
                continue;
            }
            ASSERT_GE(now[i], before[i]) << "pass " << pass << " cell " << i;
            if (mask_before[i] == 1.0f) {
                ASSERT_EQ(mask_now[i], 1.0f) << "pass " << pass << " cell " << i;
            }
            raised += now[i] > before[i];
        }
        before = now;
        mask_before = mask_now;
    }
    EXPECT_GT(raised, 100u) << "the terrain has pits to fill";
}

// The pass without a mask gives the same heights as the pass with one, NaN cells included.
TEST(PitFillPass, PassWithoutMaskGivesTheSameHeights) {
    const int rows = 23, cols = 31;
    std::vector<float> heights = rough_terrain(rows, cols);
    heights[4 * cols + 9] = nan;
    heights[4 * cols + 10] = nan;
    sycl::queue q = in_order_queue();
    const sycl::range<2> r(rows, cols);
    grid with_mask = make_grid(r, heights), without = make_grid(r, heights), scratch(r);
    grid mask = make_grid(r, std::vector<float>(heights.size(), 0.0f));
    for (int pass = 0; pass < 3; ++pass) {
        pit_filling::fill_pass(q, with_mask, scratch, mask);
        pit_filling::fill_pass(q, without, scratch);
    }
    const std::vector<float> a = read(with_mask), b = read(without);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(float_bits(a[i]), float_bits(b[i])) << i;
    EXPECT_NE(a, heights);
}

}  // namespace
