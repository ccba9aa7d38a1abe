// Internal pieces of the filters that the exports cannot show alone: the median's work-group
// side rule, and a cellular candidate's top against neighbours at its own point or beside it.
#include "filters/cellular_cell.hpp"
#include "filters/cellular_plan.hpp"
#include "filters/median_filter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

TEST(MedianGroupSide, LargestSideThatFitsGroupAndLocalMemory) {
    struct Case {
        std::size_t max_group;
        std::uint64_t local_bytes;
        int r, side;
    };
    const Case cases[] = {{1024, 48 * 1024, 8, 32},      {1024, 4 * 34 * 34, 1, 32}, {1024, 4 * 34 * 34 - 1, 1, 16},
                          {1024, 4 * 32 * 32, 8, 16},    {256, 48 * 1024, 8, 16},    {64, 48 * 1024, 8, 8},
                          {63, 48 * 1024, 1, 0},         {1024, 4 * 24 * 24 - 1, 8, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(median_filter::group_side(c.max_group, c.local_bytes, c.r), c.side)
            << c.max_group << " items, " << c.local_bytes << " bytes, radius " << c.r;
}

// Five cells a side (coordinates -2 to 2), feature points at the centres, one unit of height a cell.
struct Lattice {
    cellular::CellGrid grid{};
    std::vector<cellular::Point> features;
    Lattice() {
        grid.qx = grid.qy = grid.cz = grid.rqx = grid.rqy = grid.rcz = 1.0f;
        grid.x_max = grid.y_max = grid.z_max = 2;
        grid.nx = grid.ny = grid.nz = 5;
        features.resize(125);
        for (int z = -2; z <= 2; ++z)
            for (int y = -2; y <= 2; ++y)
                for (int x = -2; x <= 2; ++x)
                    features[grid.index(x, y, z)] = cellular::Point(x + 0.5f, y + 0.5f, z + 0.5f);
    }
    // Cell (0, 0, 0)'s top over (px, py), gap 0; false when the line misses the cell.
    bool top(float px, float py, float& t) const {
        return cellular::candidate_top(px, py, 0, 0, 0, 0, 0.0f, grid, features.data(), t);
    }
};

// The cell above bounds the centre line at 1; without it (at the candidate's own point, which is
// skipped, or far away) the diagonal neighbours above bound it at 1.5.
TEST(CellularCandidate, NeighbourAtTheCandidatesPointIsSkipped) {
    Lattice l;
    float t = 0.0f;
    ASSERT_TRUE(l.top(0.5f, 0.5f, t));
    EXPECT_EQ(t, 1.0f);
    l.features[l.grid.index(0, 0, 1)] = cellular::Point(0.5f, 0.5f, 0.5f);
    ASSERT_TRUE(l.top(0.5f, 0.5f, t));
    EXPECT_EQ(t, 1.5f);
    l.features[l.grid.index(0, 0, 1)] = cellular::Point(0.5f, 0.5f, 1000.0f);
    ASSERT_TRUE(l.top(0.5f, 0.5f, t));
    EXPECT_EQ(t, 1.5f);
}

// The same-level neighbours' planes are vertical: a line on one is inside, beyond it outside.
TEST(CellularCandidate, VerticalPlanesBoundTheLineSideways) {
    const Lattice l;
    float t = 0.0f;
    for (const auto& [px, py, inside] : {std::tuple{1.0f, 0.5f, true}, std::tuple{0.0f, 0.0f, true},
                                         std::tuple{1.01f, 0.5f, false}, std::tuple{0.5f, -0.01f, false}}) {
        EXPECT_EQ(l.top(px, py, t), inside) << px << ", " << py;
        if (inside) {
            EXPECT_EQ(t, 1.0f);
        }
    }
}

// The cube root by which a capped scale shrinks: cbrt in Orvo.AdaptiveCpp, f^0.33333334 in
// Orvo.oneAPI; the two differ in the last bit for some ratios. Every value here is evaluated at run
// time, as in the library: with constant arguments the compiler may fold both calls to correctly
// rounded results, which need not be the C library's.
TEST(CellularPlan, CubeRootOfEachDeliverable) {
    volatile float ratios[] = {0.745582163f, 0.951324105f, 0.5f, 0.125f};
    volatile float third = 0.33333334f;
    for (const float f : ratios) {
        EXPECT_EQ(cellular::cap_cube_root<false>(f), std::cbrt(f)) << f;
        EXPECT_EQ(cellular::cap_cube_root<true>(f), std::pow(f, static_cast<float>(third))) << f;
    }
    // A ratio whose two roots differ in the last bit.
    const float differing = ratios[0];
    EXPECT_NE(cellular::cap_cube_root<false>(differing), cellular::cap_cube_root<true>(differing));
}

}  // namespace
