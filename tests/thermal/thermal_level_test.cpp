// Building and rebuilding the levels of the weathering pyramid.
#include "thermal/thermal_level.hpp"

#include "host_grids.hpp"

#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using grid = sycl::buffer<float, 2>;

using test_grids::filled;
using test_grids::read;

// Each test gets an in-order queue, so its kernels run in submission order, and zero-initialised
// parameters that the test sets itself.
struct ThermalPyramid : ::testing::Test {
    sycl::queue q{sycl::property_list{sycl::property::queue::in_order{}}};
    thermal::Parameters p{};

    // Builds a base level with loose at 7 and weathered at -3, so tests can see the constructor
    // reset both; the 1 x 1 default masks stand for absent masks.
    thermal::LaplacianLevel base(grid heights, grid weathering_mask = grid(sycl::range<2>(1, 1)),
                                 grid loss_mask = grid(sycl::range<2>(1, 1))) {
        const sycl::range<2> r = heights.get_range();
        return thermal::LaplacianLevel(std::move(heights), filled(r, 7.0f), filled(r, -3.0f),
                                       std::move(weathering_mask), std::move(loss_mask), q);
    }
};

TEST_F(ThermalPyramid, ConstantGridHasNoDetailAndRebuildsToItself) {
    p.world_size = 4.0f;
    p.height_scale = 1.0f;
    thermal::LaplacianLevel fine = base(filled({4, 4}, 5.0f));
    EXPECT_EQ(read(fine.loose), std::vector<float>(16, 0.0f)) << "the base level clears loose and weathered";
    EXPECT_EQ(read(fine.weathered), std::vector<float>(16, 0.0f));

    // Halving 4 x 4 gives 2 x 2, and the coarse level keeps a pointer to the finer one, which the
    // rebuild later writes back into.
    auto coarse = fine.create_subsequent_level(p);
    EXPECT_EQ(coarse->range, sycl::range<2>(2, 2));
    EXPECT_EQ(coarse->finer, &fine);
    EXPECT_EQ(read(coarse->heights), std::vector<float>(4, 5.0f));
    EXPECT_EQ(read(coarse->loose), std::vector<float>(4, 0.0f));
    EXPECT_EQ(read(coarse->weathered), std::vector<float>(4, 0.0f));
    // A constant grid is reproduced exactly by its coarse level, so nothing is left over as
    // detail.
    EXPECT_EQ(read(fine.detail), std::vector<float>(16, 0.0f));

    coarse->reconstruct_previous_level(p);
    EXPECT_EQ(read(fine.heights), std::vector<float>(16, 5.0f));
    EXPECT_EQ(read(fine.loose), std::vector<float>(16, 0.0f));
}

// Without loose material the rebuild adds the detail back: an odd-sized level comes back as it was.
TEST_F(ThermalPyramid, OddSizedLevelRebuildsFromItsDetail) {
    p.world_size = 7.0f;
    p.height_scale = 1.0f;
    grid heights(sycl::range<2>(5, 7));
    {
        sycl::host_accessor a(heights, sycl::write_only);
        for (std::size_t y = 0; y < 5; ++y)
            for (std::size_t x = 0; x < 7; ++x) a[sycl::id<2>(y, x)] = std::sin(0.9f * x) * 3.0f + 0.5f * y * y;
    }
    thermal::LaplacianLevel fine = base(heights);
    const std::vector<float> before = read(fine.heights);
    auto coarse = fine.create_subsequent_level(p);
    // Sizes are halved rounding down: 5 / 2 = 2 and 7 / 2 = 3.
    EXPECT_EQ(coarse->range, sycl::range<2>(2, 3));
    coarse->reconstruct_previous_level(p);
    const std::vector<float> after = read(fine.heights);
    // A tolerance rather than exact equality, since going down a level and adding the detail back
    // can round differently.
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-5f) << i;
}

TEST_F(ThermalPyramid, MasksAreHalvedOnlyWhenInUse) {
    // The weathering mask is a real 8 x 6 grid; the loss mask is the 1 x 1 marker of an absent
    // mask.
    thermal::LaplacianLevel fine = base(filled({8, 6}, 1.0f), filled({8, 6}, 0.5f), grid(sycl::range<2>(1, 1)));
    p.use_weathering_mask = 0;
    p.use_loss_mask = 0;
    auto shared = fine.create_subsequent_level(p);
    // Equality on SYCL buffers compares the underlying buffer, so this checks that the coarse
    // level reuses the finer level's buffer.
    EXPECT_TRUE(shared->weathering_mask == fine.weathering_mask) << "flag clear: shared at full size";
    EXPECT_TRUE(shared->loss_mask == fine.loss_mask);

    p.use_weathering_mask = 1;
    p.use_loss_mask = 1;
    auto halved = fine.create_subsequent_level(p);
    // 8 x 6 halves to 4 x 3, and a constant 0.5 mask stays 0.5 on the coarse level.
    EXPECT_EQ(halved->weathering_mask.get_range(), sycl::range<2>(4, 3));
    EXPECT_EQ(read(halved->weathering_mask), std::vector<float>(12, 0.5f));
    EXPECT_TRUE(halved->loss_mask == fine.loss_mask) << "the one-cell marker of an absent mask passes through";
}

}  // namespace
