// The dune kernels on device arrays: the walks of a step read that step's directions.
#include "dunes/dune_cell.hpp"
#include "dunes/dune_kernels.hpp"

#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace arrakis;

TEST(DuneKernels, FirstStepWalksSeeThatStepsDirections) {
    constexpr int n = 32;
    constexpr std::size_t cells = n * n;
    sycl::queue q{sycl::cpu_selector_v, sycl::property::queue::in_order{}};
    Parameters p{};
    p.width = p.height = n;
    p.terrain_size = static_cast<float>(n);
    p.height_scale = 1.0f;  // cell size 1
    const StepValues v = StepValues::from(p, n, n);

    // The smoothed surface rises along x with slope 3: every direction turns to (-1, 0), against
    // the wind, so every walk goes towards larger x. The surface itself has one bump, just
    // downwind of cell (5, 10) by the new directions and away from its path by the old ones.
    std::vector<float> blurred(cells), height(cells, 0.0f);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) blurred[y * n + x] = 3.0f * static_cast<float>(x);
    height[5 * n + 11] = 1.0f;

    float* device = sycl::malloc_device<float>(5 * cells, q);
    ASSERT_NE(device, nullptr);
    StepGrids g{};
    g.height = device;
    g.blurred_height = device + cells;
    g.wind_x = device + 2 * cells;
    g.wind_y = device + 3 * cells;
    g.exposure = device + 4 * cells;
    q.memcpy(g.height, height.data(), cells * sizeof(float));
    q.memcpy(g.blurred_height, blurred.data(), cells * sizeof(float));
    // What a run holds before its first step: the plain wind.
    q.fill(g.wind_x, 1.0f, cells);
    q.fill(g.wind_y, 0.0f, cells);
    kernels::directions(q, g, v);
    kernels::exposure(q, g, v);
    std::vector<float> wx(cells), wy(cells), exposure(cells);
    q.memcpy(wx.data(), g.wind_x, cells * sizeof(float));
    q.memcpy(wy.data(), g.wind_y, cells * sizeof(float));
    q.memcpy(exposure.data(), g.exposure, cells * sizeof(float)).wait();
    sycl::free(device, q);

    EXPECT_TRUE(std::all_of(wx.begin(), wx.end(), [](float d) { return d == -1.0f; }));
    EXPECT_TRUE(std::all_of(wy.begin(), wy.end(), [](float d) { return d == 0.0f; }));
    EXPECT_EQ(exposure[5 * n + 10], 0.0f) << "the walk met the bump one step along the new direction";
    EXPECT_EQ(exposure[5 * n + 12], 1.0f) << "the bump lies behind this cell's walk";
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x)
            ASSERT_EQ(exposure[y * n + x], exposure_at(height.data(), wx.data(), wy.data(), x, y, n, v.extent, 1.0f))
                << y << ", " << x;
}

}  // namespace
