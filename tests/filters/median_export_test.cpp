// MedianFilter through the real shared library: against a scalar model written here (gather the
// clamped circular window, std::sort, average the three middle samples), on the host processor
// (rows) and on simulated graphics processors (tiles of every side, and cells), bit for bit.
#include "filters_library.hpp"
#include "float_bits.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using filters_test::library;
namespace control = hostsycl::control;

using Grid = std::vector<float>;

// Rolling terrain with a fine, irregular texture, so that windows hold many distinct values.
Grid rough_terrain(int n) {
    Grid g(static_cast<std::size_t>(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            g[static_cast<std::size_t>(y) * n + x] =
                10.0f * std::sin(0.21f * x) * std::cos(0.17f * y) + std::fmod(static_cast<float>(x * 7919 + y * 104729), 13.0f);
    return g;
}

// One pass of the filter as its definition reads.
Grid model_pass(const Grid& g, int n, int r) {
    Grid out(g.size());
    std::vector<float> s;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            s.clear();
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    if (dx * dx + dy * dy <= r * r + 2) {
                        const int yy = std::clamp(y + dy, 0, n - 1), xx = std::clamp(x + dx, 0, n - 1);
                        s.push_back(g[static_cast<std::size_t>(yy) * n + xx]);
                    }
            std::sort(s.begin(), s.end());
            const std::size_t m = s.size() / 2;
            out[static_cast<std::size_t>(y) * n + x] = (s[m + 1] + s[m] + s[m - 1]) * 0.333333f;
        }
    return out;
}

Grid model(Grid g, int n, int radius, unsigned iterations) {
    const int r = std::min(radius, 8);
    if (r <= 0) return g;
    for (unsigned i = 0; i < iterations; ++i) g = model_pass(g, n, r);
    return g;
}

MedianFilterParameters parameters(unsigned n, int radius, unsigned iterations) {
    MedianFilterParameters p{};
    p.size = n;
    p.radius = radius;
    p.iterations = iterations;
    return p;
}

struct Case {
    unsigned n;
    int radius;
    unsigned iterations;
};

// Sizes that are and are not multiples of the work-group sides, grids smaller than the window,
// radii above 8, one to three passes (the last copy runs after odd counts).
const Case cases[] = {{32, 1, 1}, {37, 2, 2}, {5, 3, 3}, {1, 1, 1}, {45, 9, 1}, {33, 1000, 1}, {20, 8, 2}};

void expect_model(QueueHandle queue, const Case& c) {
    SCOPED_TRACE(testing::Message() << "size " << c.n << " radius " << c.radius << " passes " << c.iterations);
    const Grid input = rough_terrain(static_cast<int>(c.n));
    Grid grid = input;
    const MedianFilterParameters p = parameters(c.n, c.radius, c.iterations);
    ASSERT_EQ(library().median(queue, grid.data(), &p), ORVO_STATUS_OK);
    EXPECT_EQ(float_bits(grid), float_bits(model(input, static_cast<int>(c.n), c.radius, c.iterations)));
}

class MedianExport : public ::testing::Test {
protected:
    void TearDown() override { control::reset(); }
};

TEST_F(MedianExport, HostProcessorMatchesTheModel) {
    sycl::queue q(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    for (const Case& c : cases) expect_model(&q, c);
}

// Tiles of side 32, 16 and 8 (by work-group limit and by local memory), and cells where no tile
// fits: the same bits as the model, and so as the host processor's rows.
TEST_F(MedianExport, EveryDeviceFormMatchesTheModel) {
    struct Device {
        const char* what;
        std::size_t max_group;
        std::uint64_t local_bytes;
    };
    const Device devices[] = {{"side 32", 1024, 48 * 1024},
                              {"side 16 by local memory", 1024, 4 * (2 * 8 + 16) * (2 * 8 + 16)},
                              {"side 8 by work-group limit", 64, 48 * 1024},
                              {"cells", 32, 48 * 1024}};
    for (const Device& d : devices) {
        SCOPED_TRACE(d.what);
        control::device_config gpu = control::cuda_gpu_config();
        gpu.max_work_group_size = d.max_group;
        gpu.local_mem_size = d.local_bytes;
        sycl::queue q = filters_test::simulated_gpu_queue(gpu);
        for (const Case& c : {cases[1], cases[2], cases[4]}) expect_model(&q, c);
        control::reset();
    }
}

// A constant grid decays by 3v x 0.333333 a pass (0.333333 is not 1/3); a spike in a flat area
// goes in one pass at radius 1; a window holding 1 to 9 gives the mean of 4, 5 and 6.
TEST_F(MedianExport, DecaysRemovesSpikesAndAveragesTheThreeMiddleSamples) {
    sycl::queue q(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    const unsigned n = 32;
    float v = 1.0f;
    for (unsigned passes = 0; passes <= 3; ++passes) {
        SCOPED_TRACE(testing::Message() << passes << " passes");
        Grid grid(n * n, 1.0f);
        const MedianFilterParameters p = parameters(n, 2, passes);
        ASSERT_EQ(library().median(&q, grid.data(), &p), ORVO_STATUS_OK);
        for (float cell : grid) ASSERT_TRUE(same_bits(v, cell));
        v = (v + v + v) * 0.333333f;
    }
    EXPECT_LT(v, 1.0f);

    Grid grid(n * n, 2.0f);
    grid[5 * n + 5] = 1000.0f;  // a spike
    for (int i = 0; i < 9; ++i) grid[(20 + i / 3) * n + 20 + i % 3] = static_cast<float>(9 - i);
    const MedianFilterParameters p = parameters(n, 1, 1);
    ASSERT_EQ(library().median(&q, grid.data(), &p), ORVO_STATUS_OK);
    EXPECT_TRUE(same_bits((2.0f + 2.0f + 2.0f) * 0.333333f, grid[5 * n + 5]));
    EXPECT_TRUE(same_bits((6.0f + 5.0f + 4.0f) * 0.333333f, grid[21 * n + 21]));
}

// NaN ranks above every number: a window with fewer than (samples - 1) / 2 NaN samples keeps a
// number, one with at least that many becomes NaN. The grid is wide enough for the host
// processor's blocks of cells, which hand windows holding NaN to the single-cell form.
TEST_F(MedianExport, NanSamplesRankAboveEveryNumber) {
    sycl::queue q(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    const unsigned n = 32;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const int nans : {3, 4}) {  // radius 1: 9 samples, m = 4
        SCOPED_TRACE(testing::Message() << nans << " NaN samples");
        Grid grid(n * n, 1.0f);
        for (int i = 0; i < 9; ++i) grid[(3 + i / 3) * n + 3 + i % 3] = i < nans ? nan : static_cast<float>(i);
        const MedianFilterParameters p = parameters(n, 1, 1);
        ASSERT_EQ(library().median(&q, grid.data(), &p), ORVO_STATUS_OK);
        const float centre = grid[4 * n + 4];
        if (nans == 3)
            EXPECT_TRUE(same_bits((8.0f + 7.0f + 6.0f) * 0.333333f, centre));  // numbers 3 to 8
        else
            EXPECT_TRUE(std::isnan(centre));
    }
}

// Requests that do nothing give 0 with the grid unchanged; missing pointers, sizes beyond 32-bit
// cell coordinates and pass counts of 2^31 or more give 3, with nothing read or written.
TEST_F(MedianExport, RefusalsAndRequestsThatDoNothing) {
    sycl::queue q(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    const Grid input = rough_terrain(16);
    struct Request {
        const char* what;
        MedianFilterParameters p;
    };
    const Request unchanged[] = {{"radius 0", parameters(16, 0, 2)},
                                 {"negative radius", parameters(16, -5, 1)},
                                 {"no passes", parameters(16, 4, 0)},
                                 {"size 0", parameters(0, 4, 1)}};
    for (const Request& r : unchanged) {
        SCOPED_TRACE(r.what);
        Grid grid = input;
        EXPECT_EQ(library().median(&q, grid.data(), &r.p), ORVO_STATUS_OK);
        EXPECT_EQ(float_bits(grid), float_bits(input));
    }
    Grid grid = input;
    const MedianFilterParameters p = parameters(16, 1, 1);
    EXPECT_EQ(library().median(nullptr, grid.data(), &p), ORVO_STATUS_FAILURE);
    EXPECT_EQ(library().median(&q, nullptr, &p), ORVO_STATUS_FAILURE);
    EXPECT_EQ(library().median(&q, grid.data(), nullptr), ORVO_STATUS_FAILURE);
    const MedianFilterParameters huge = parameters(0x80000000u, 1, 1);
    EXPECT_EQ(library().median(&q, grid.data(), &huge), ORVO_STATUS_FAILURE);
    EXPECT_EQ(float_bits(grid), float_bits(input));
    // Pass counts of 2^31 and more cannot be stopped: refused whatever the size and radius (an
    // empty grid or radius 0 included, which would otherwise do nothing).
    const Request endless[] = {{"2^31 passes", parameters(16, 1, 0x80000000u)},
                               {"2^32 - 1 passes", parameters(16, 8, 0xFFFFFFFFu)},
                               {"radius 0", parameters(16, 0, 0x80000000u)},
                               {"size 0", parameters(0, 1, 0xFFFFFFFFu)}};
    for (const Request& r : endless) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(library().median(&q, grid.data(), &r.p), ORVO_STATUS_FAILURE);
        EXPECT_EQ(float_bits(grid), float_bits(input));
    }
}

}  // namespace
