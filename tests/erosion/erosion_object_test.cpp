// The erosion object and its driver, run directly on a queue of the host processor.
#include "erosion/erosion_schedule.hpp"
#include "erosion/parallel_erosion.hpp"
#include "random/directions.hpp"
#include "runtime/host_callbacks.hpp"

#include "erosion_record.hpp"

#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using parallel_erosion::ParallelErosion;
using parallel_erosion::Parameters;

using erosion_test::erosion_record;

// An in-order host queue, and a callbacks record from default_host_callbacks that is passed to
// every object built here.
struct ErosionObject : ::testing::Test {
    sycl::queue q{sycl::property_list{sycl::property::queue::in_order{}}};
    HostCallbacks file_copy = default_host_callbacks();

    // Flat heights of 1 and zeroed outputs, each of n cells.
    struct Grids {
        std::vector<float> heights, flow, deposition, erosion;
        explicit Grids(std::size_t n) : heights(n, 1.0f), flow(n), deposition(n), erosion(n) {}
    };
};

TEST_F(ErosionObject, DirectionTableIsTheShuffledTable) {
    // Seed -1 becomes 4294967295 when cast to std::uint32_t; each table must match make_directions
    // bit for bit.
    for (int seed : {0, 77, -1}) {
        SCOPED_TRACE(seed);
        sycl::buffer<sycl::float2, 1> table = ParallelErosion::create_random_directions(32, seed, q);
        const auto expected = random_helpers::make_directions(static_cast<std::uint32_t>(seed));
        sycl::host_accessor a(table, sycl::read_only);
        ASSERT_EQ(table.size(), 32u);
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a[i].x()), std::bit_cast<std::uint32_t>(expected[i].x())) << i;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a[i].y()), std::bit_cast<std::uint32_t>(expected[i].y())) << i;
        }
    }
}

// The fields the driver sets, with the record's seventh field ignored and the feature length
// normalised in the object's copy only.
TEST_F(ErosionObject, DriverFields) {
    Parameters p = erosion_record(64, 32, 64.0f, 3.0f);
    // A marker goes in the seventh field. The object's copy must read 0 afterwards while the
    // caller's record keeps the marker, so the object works on its own copy.
    p.ignored7 = 0xDEADBEEFu;
    p.level_offset = 0.25f;
    p.deposit_angle = 30.0f;
    p.gentle_angle = 10.0f;
    p.slope_angle = 60.0f;
    Grids g(64 * 32);
    std::vector<float> layer(64 * 32, 0.5f);
    ParallelErosion e(&q, &p, g.heights.data(), layer.data(), g.flow.data(), g.deposition.data(), g.erosion.data(),
                      nullptr, file_copy);
    // Width 64 and height 32 become a range of 32 rows by 64 columns.
    EXPECT_EQ(e.grid_size, sycl::range<2>(32, 64));
    ASSERT_TRUE(e.erode());
    EXPECT_TRUE(e.has_layer);
    Parameters n = p;
    // The expected values are derived from a copy with the normalised feature length, as the
    // object holds it.
    n.feature_length = parallel_erosion::normalised_feature_length(p);
    EXPECT_EQ(e.params.feature_length, n.feature_length);
    EXPECT_LT(e.params.feature_length, 64.0f);
    EXPECT_EQ(e.params.ignored7, 0u);
    EXPECT_EQ(p.ignored7, 0xDEADBEEFu);
    const auto schedule = parallel_erosion::LevelSchedule::from(n);
    EXPECT_EQ(e.level_depth, schedule.depth);
    EXPECT_EQ(e.level_count, schedule.level_count);
    EXPECT_EQ(e.level_index, schedule.level_count - 1) << "the base level is the last one eroded";
    EXPECT_EQ(e.level_shift, 2.0f);
    // 0.017453294 turns degrees into radians; each angle's tangent must match the same float
    // expression.
    EXPECT_EQ(e.tan_a, std::tan(0.017453294f * 30.0f));
    EXPECT_EQ(e.tan_b, std::tan(0.017453294f * 10.0f));
    EXPECT_EQ(e.tan_c, std::tan(0.017453294f * 60.0f));
    const auto factors = parallel_erosion::level_factors(n, e.level_index, schedule.fraction, 2.0f);
    EXPECT_EQ(e.factor_a, factors.a);
    EXPECT_EQ(e.factor_b, factors.b);
    EXPECT_EQ(e.factor_c, factors.c);
}

// A one-cell layer counts as absent.
TEST_F(ErosionObject, OneCellLayerIsNoLayer) {
    // A one-by-one grid with a one-cell layer and no iterations.
    const Parameters p = erosion_record(1, 1, 1.0f, 0.0f);
    Grids g(1);
    float layer = 0.7f;
    ParallelErosion e(&q, &p, g.heights.data(), &layer, g.flow.data(), g.deposition.data(), g.erosion.data(),
                      nullptr, file_copy);
    ASSERT_TRUE(e.erode());
    EXPECT_FALSE(e.has_layer);
}

// The final kernel maps trail counts into 0 ... 1: 500 points give 0.5, 1000 or more give 1.
TEST_F(ErosionObject, FinalKernelScalesTheFlow) {
    const Parameters p = erosion_record(6, 1, 2.0f, 0.0f);  // a single level, no iterations
    Grids g(6);
    // Counts are written straight into the base flow map. The final kernel multiplies by 0.001 and
    // caps at 1, so 999 gives 0.999 and 2500 gives 1.
    const std::vector<float> counts{0.0f, 1.0f, 500.0f, 999.0f, 1000.0f, 2500.0f};
    {
        ParallelErosion e(&q, &p, g.heights.data(), nullptr, g.flow.data(), g.deposition.data(), g.erosion.data(),
                          nullptr, file_copy);
        {
            // The accessor lives in its own block, so it is released before erode runs.
            sycl::host_accessor flow(e.base_level.flow_map, sycl::write_only);
            for (int x = 0; x < 6; ++x) flow[sycl::id<2>(0, x)] = counts[x];
        }
        ASSERT_TRUE(e.erode());
    }
    EXPECT_EQ(g.flow, (std::vector<float>{0.0f, 1.0f * 0.001f, 0.5f, 999.0f * 0.001f, 1.0f, 1.0f}));
}

// A short wide grid asked for ten levels gets four (8, 4, 2 and 1 rows), keeps the indices 9 to
// 6 and announces the work of those four only.
TEST_F(ErosionObject, ShortWideGridStopsAtOneRow) {
    const Parameters p = erosion_record(4096, 8, 1228.8f, 4.0f);  // normalised to about 1075: x = 9.07
    Grids g(4096 * 8);
    ParallelErosion e(&q, &p, g.heights.data(), nullptr, g.flow.data(), g.deposition.data(), g.erosion.data(),
                      nullptr, file_copy);
    ASSERT_TRUE(e.erode());
    Parameters n = p;
    n.feature_length = parallel_erosion::normalised_feature_length(p);
    const auto schedule = parallel_erosion::LevelSchedule::from(n);
    // Ten levels are scheduled, but only the last four fit into eight rows.
    ASSERT_EQ(schedule.level_count, 10);
    EXPECT_EQ(e.level_index, 9);
    double total = 0.0;
    const int counts[] = {schedule.iterations(9), schedule.iterations(8), schedule.iterations(7),
                          schedule.iterations(6)};
    // The work is rows x columns x iterations per level: 8 x 4096, 4 x 2048, 2 x 1024 and 1 x 512
    // cells for levels 9 to 6.
    total += 8.0 * 4096 * counts[0] + 4.0 * 2048 * counts[1] + 2.0 * 1024 * counts[2] + 1.0 * 512 * counts[3];
    EXPECT_EQ(e.progress.total, total);
    // Done equals total, so the run reported all of the work it announced as finished.
    EXPECT_EQ(e.progress.done, total);
    for (float h : g.heights) ASSERT_TRUE(std::isfinite(h));
}

}  // namespace
