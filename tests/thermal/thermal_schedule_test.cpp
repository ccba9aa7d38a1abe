// Pyramid depth, iteration counts per level and the window schedule within a level.
#include "thermal/thermal_schedule.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Fills only the fields the schedule tests vary; `{}` leaves every other field zero, and
// height_scale is fixed at 1.
thermal::Parameters make_parameters(int width, int height, float feature_size, float world_size, float amount) {
    thermal::Parameters p{};
    p.width = width;
    p.height = height;
    p.amount = amount;
    p.feature_size = feature_size;
    p.world_size = world_size;
    p.height_scale = 1.0f;
    return p;
}

// The plan is stored finest level first (front has the highest index, back is the coarsest), so
// walking it in reverse lists counts coarsest first.
std::vector<int> counts_coarsest_first(const std::vector<thermal::LevelPlan>& plan) {
    std::vector<int> counts;
    for (auto it = plan.rbegin(); it != plan.rend(); ++it) counts.push_back(it->iterations);
    return counts;
}

// With amount 1 a full level runs 2560 iterations, and finer levels roughly halve that.
TEST(ThermalSchedule, TenLevelsOf1024HaveTheKnownCountsAndTotal) {
    const auto p = make_parameters(1024, 1024, 8.0f, 8.0f, 1.0f);
    const auto schedule = thermal::Schedule::from(p);
    EXPECT_EQ(schedule.x, 10.0f);
    EXPECT_EQ(schedule.fraction, 1.0f);
    const auto plan = thermal::plan_pyramid(schedule, 1024, 1024);
    // Ten levels, from 1024 rows down to 2.
    ASSERT_EQ(plan.size(), 10u);
    EXPECT_EQ(counts_coarsest_first(plan),
              (std::vector<int>{2560, 2560, 2021, 1016, 508, 254, 127, 64, 32, 16}));
    EXPECT_EQ(plan.back().rows, 2);
    EXPECT_EQ(plan.back().index, 0);
    EXPECT_EQ(plan.front().index, 9);
    // total_work sums cells times iterations over all levels: 4·2560 + 16·2560 + 64·2021 +
    // 256·1016 + … + 1048576·16 = 33442112.
    EXPECT_EQ(thermal::total_work(plan), 33442112.0);
}

// amount 0.5 gives 1280 on a full level; the coarsest is scaled by the fraction, about 1280 ×
// 0.9658, giving 1237.
TEST(ThermalSchedule, FractionalDepthScalesTheCoarsestLevel) {
    const auto p = make_parameters(1000, 1000, 1.0f, 4.0f, 0.5f);
    const auto schedule = thermal::Schedule::from(p);
    EXPECT_NEAR(schedule.fraction, 0.9658f, 1e-4f);
    const auto plan = thermal::plan_pyramid(schedule, 1000, 1000);
    EXPECT_EQ(counts_coarsest_first(plan), (std::vector<int>{1237, 1280, 1033, 521, 261, 131, 66, 33}));
}

// Requests that give the base level alone, with index 0.
struct SingleLevelCase {
    const char* name;
    int width;
    float feature_size;
    float world_size;
    float amount;
    // Iteration count expected on the single level; 942 is about 2560 × e^-1.
    int iterations;
};

TEST(ThermalSchedule, ShallowRequestsGiveOneLevel) {
    const SingleLevelCase cases[] = {
        {"width 2", 2, 1.0f, 1.0f, 1.0f, 2560},
        {"width 1: fraction e^-1", 1, 1.0f, 1.0f, 1.0f, 942},
        {"feature_size 0: fraction of 0 is 1", 256, 0.0f, 1.0f, 1.0f, 2560},
        {"amount 0", 2, 1.0f, 1.0f, 0.0f, 0},
        {"NaN amount runs nothing", 2, 1.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0},
        {"negative amount runs nothing", 2, 1.0f, 1.0f, -1.0f, 0},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE labels any failure with the case's name.
        SCOPED_TRACE(c.name);
        const auto plan = thermal::plan_pyramid(
            thermal::Schedule::from(make_parameters(c.width, c.width, c.feature_size, c.world_size, c.amount)),
            c.width, c.width);
        ASSERT_EQ(plan.size(), 1u);
        EXPECT_EQ(plan[0].index, 0);
        EXPECT_EQ(plan[0].iterations, c.iterations);
    }
}

TEST(ThermalSchedule, AmountZeroRunsNothingOnAnyLevel) {
    // A 64-cell grid still builds six levels (64 down to 2 rows), but each has a count of 0.
    const auto plan = thermal::plan_pyramid(thermal::Schedule::from(make_parameters(64, 64, 1.0f, 1.0f, 0.0f)), 64, 64);
    EXPECT_EQ(plan.size(), 6u);
    EXPECT_EQ(thermal::total_work(plan), 0.0);
}

// The depth stops at the first level with fewer than two rows or columns; the levels keep the
// indices of the depth asked for, so the coarsest built one is not index 0.
TEST(ThermalSchedule, DepthStopsWhereALevelCannotBeHalved) {
    struct Case {
        const char* name;
        int width, height;
        float world_size;
        // Number of levels actually built, which can be fewer than the depth asked for.
        std::size_t levels;
        std::int64_t coarsest_rows, coarsest_columns;
        // For the 1024 × 4 grid, ten levels are asked for, but rows go 4, 2, 1, so only indices 9,
        // 8 and 7 are built.
        int coarsest_index;
    };
    const Case cases[] = {
        {"short wide grid", 1024, 4, 1.0f, 3, 1, 256, 7},
        {"one row", 64, 1, 1.0f, 1, 1, 64, 5},
        {"world_size 0", 16, 16, 0.0f, 5, 1, 1, std::numeric_limits<int>::max() - 5},
        {"tall grid: depth follows the width", 4, 1024, 1.0f, 2, 512, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = thermal::plan_pyramid(
            thermal::Schedule::from(make_parameters(c.width, c.height, 1.0f, c.world_size, 1.0f)), c.height, c.width);
        ASSERT_EQ(plan.size(), c.levels);
        EXPECT_EQ(plan.back().rows, c.coarsest_rows);
        EXPECT_EQ(plan.back().columns, c.coarsest_columns);
        EXPECT_EQ(plan.back().index, c.coarsest_index);
        // Even a truncated or huge depth must never give a negative count.
        for (const auto& level : plan) EXPECT_GE(level.iterations, 0);
    }
}

// Beyond the host inputs that the export tests refuse: the work of a level (cells times count)
// must fit 64 bits, and the grid-capped depth of a world_size of 0 stays acceptable.
TEST(ThermalSchedule, BoundedRequests) {
    struct Case {
        const char* name;
        int width, height;
        float feature_size, world_size, amount;
        // Whether requests_bounded accepts the request; a count that is too large for an int
        // (2^31) or a level whose cells times count overflows 64 bits is refused.
        bool bounded;
    };
    const Case cases[] = {
        {"ordinary", 1024, 1024, 8.0f, 8.0f, 1.0f, true},
        {"world_size 0", 16, 16, 1.0f, 0.0f, 1.0f, true},
        {"2^30 x 2^30 cells, one level of some 1000 iterations", 1 << 30, 1 << 30, 1e-9f, 1.0f, 1.0f, false},
        {"2^30 x 2^30 cells, no iterations", 1 << 30, 1 << 30, 1e-9f, 1.0f, 0.0f, true},
        {"2^30 x 2^30 cells, a negative amount runs none", 1 << 30, 1 << 30, 1e-9f, 1.0f, -1.0f, true},
        {"count of 2^31 - 128, the last float below 2^31", 4, 4, 0.0f, 1.0f, 2147483520.0f / 2560.0f, true},
        {"count of 2^31", 4, 4, 0.0f, 1.0f, 2147483648.0f / 2560.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thermal::requests_bounded(make_parameters(c.width, c.height, c.feature_size, c.world_size, c.amount)),
                  c.bounded);
    }
}

TEST(ThermalSchedule, WindowIterationsOnlyNearTheEndOfTheFinestLevel) {
    // Collects the iteration numbers of one level for which window is true.
    const auto windows = [](float n, int index, bool finest) {
        std::vector<int> w;
        const auto plan = thermal::IterationPlan::of(n, index, finest);
        // n is a float count, so the bound is compared in float.
        for (int i = 0; static_cast<float>(i) < n; ++i)
            if (plan.window(i)) w.push_back(i);
        return w;
    };
    // For 24 iterations on the finest non-coarsest level, the window is 12 to 15; 40 gives 20 to
    // 31, 18 gives only 9, and 17 gives none.
    EXPECT_EQ(windows(24, 3, true), (std::vector<int>{12, 13, 14, 15}));
    EXPECT_TRUE(windows(17, 3, true).empty());
    EXPECT_EQ(windows(18, 3, true), (std::vector<int>{9}));
    EXPECT_EQ(windows(40, 3, true), (std::vector<int>{20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}));
    EXPECT_EQ(windows(100, 3, true).front(), 80);
    EXPECT_EQ(windows(100, 3, true).back(), 91);
    EXPECT_TRUE(windows(24, 3, false).empty()) << "a level with a finer level";
    EXPECT_TRUE(windows(24, 0, true).empty()) << "the coarsest level, even when it is the finest";

    // settled turns true on the iteration right after the window ends, 16 here.
    const auto on_level = thermal::IterationPlan::of(24, 3, true);
    EXPECT_FALSE(on_level.settled(15));
    EXPECT_TRUE(on_level.settled(16));
    // A coarsest level that is not the finest is settled from its first iteration.
    EXPECT_TRUE(thermal::IterationPlan::of(24, 0, false).settled(0));
}

}  // namespace
