// Level count, depth cap, level weights and per-level pass plans of thermal shaping.
#include "thermal/shaper_plan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace thermal_shaper {
namespace {

TEST(ShaperLevelCount, ArgumentOfTwoGivesOneWholeLevel) {
    // width * level_scale / height_scale == 2 -> x == 1: one level, no fraction, so no passes.
    const LevelCount lc = level_count(512, 1.0f / 128.0f, 2.0f);
    EXPECT_EQ(lc.count, 1);
    EXPECT_EQ(lc.fraction, 0.0f);
    EXPECT_EQ(pass_plan(0, lc.fraction, level_weight(1.0f, 1)).count, 0);
}

TEST(ShaperLevelCount, SmallArgumentFoldsIntoOneFractionalLevel) {
    const float x = std::log2(100.0f * 0.01f / 1.0f);  // argument 1 -> x = 0
    const LevelCount lc = level_count(100, 0.01f, 1.0f);
    EXPECT_EQ(lc.count, 1);
    EXPECT_FLOAT_EQ(lc.fraction, std::tanh(x - 1.0f) + 1.0f);
    const PassPlan plan = pass_plan(0, lc.fraction, 64.0f);
    EXPECT_EQ(plan.count, static_cast<int>(std::ceil(64.0f * lc.fraction)));
}

TEST(ShaperLevelCount, LargeArgumentCountsLevelsWithFraction) {
    const LevelCount lc = level_count(1024, 1.0f, 1.0f / 3.0f);  // log2(3072) = 11.58
    EXPECT_EQ(lc.count, 12);
    EXPECT_NEAR(lc.fraction, std::log2(3072.0f) - 11.0f, 1e-5f);
}

TEST(ShaperLevelCount, DegenerateArgumentsNeverMisbehave) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN argument: no level beyond the base, NaN fraction (no passes).
    LevelCount lc = level_count(100, nan, 1.0f);
    EXPECT_EQ(lc.count, 0);
    EXPECT_EQ(pass_plan(0, lc.fraction, 64.0f).count, 0);
    // Zero argument: log2 -> -inf, folded to 0.
    lc = level_count(100, 0.0f, 1.0f);
    EXPECT_EQ(lc.count, 0);
    EXPECT_EQ(lc.fraction, 0.0f);
    // Infinite or out-of-range argument: no coarser level.
    lc = level_count(100, 1.0f, 0.0f);
    EXPECT_EQ(lc.count, 0);
    EXPECT_EQ(pyramid_levels(lc.count, 100, 100), 1);
    // The largest count in range is kept; the depth cap bounds it.
    lc = level_count(1 << 30, 1.0f, 1.0f);
    EXPECT_EQ(lc.count, 30);
}

TEST(ShaperDepth, EveryLevelKeepsTwoRowsAndColumns) {
    struct Case { int width, height, levels; };
    const Case cases[] = {{1, 1, 1},  {1, 100, 1}, {2, 2, 1},    {3, 3, 1},     {4, 4, 2},      {5, 7, 2},
                          {8, 8, 3},  {9, 1000, 3}, {1024, 1024, 10}, {1025, 4096, 10}, {4096, 4096, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(pyramid_levels(std::numeric_limits<int>::max(), c.width, c.height), c.levels);
        // The coarsest level of the capped pyramid still has 2 rows and columns (unless the base has fewer).
        const int coarsest_shift = c.levels - 1;
        if (std::min(c.width, c.height) >= 2) {
            EXPECT_GE(c.width >> coarsest_shift, 2);
            EXPECT_GE(c.height >> coarsest_shift, 2);
        }
    }
    EXPECT_EQ(pyramid_levels(-5, 64, 64), 1);
    EXPECT_EQ(pyramid_levels(3, 64, 64), 3);
    EXPECT_EQ(pyramid_levels(30, 64, 64), 6);
}

TEST(ShaperLevelWeight, IsSixtyFourOverGeometricSum) {
    EXPECT_EQ(level_weight(3.0f, 1), 64.0f);
    EXPECT_EQ(level_weight(3.0f, 0), 64.0f);
    // strength 3 -> q = 1: the weight splits evenly over the levels.
    EXPECT_FLOAT_EQ(level_weight(3.0f, 4), 16.0f);
    // strength 1 -> q = 0.5: 64 / (1 + 0.5 + 0.25) for three levels.
    EXPECT_FLOAT_EQ(level_weight(1.0f, 3), 64.0f / 1.75f);
    // Weights are computed over the levels that exist: a capped count changes the weight.
    EXPECT_NE(level_weight(1.0f, pyramid_levels(12, 16, 16)), level_weight(1.0f, 12));
}

TEST(ShaperPassPlan, CoarsestGetsFractionThenHalvingPerLevel) {
    const float f = 0.25f, w = 40.0f;
    EXPECT_FLOAT_EQ(pass_plan(0, f, w).amount, f * w);
    EXPECT_FLOAT_EQ(pass_plan(1, f, w).amount, w * std::exp2(-f));
    for (int i = 2; i < 6; ++i) EXPECT_FLOAT_EQ(pass_plan(i, f, w).amount, pass_plan(i - 1, f, w).amount * 0.5f);
    EXPECT_FLOAT_EQ(pass_plan(3, f, w).convexity, std::pow(1.5f, 2.25f));
    EXPECT_EQ(pass_plan(0, f, w).convexity, 1.0f);
}

TEST(ShaperPassPlan, LastPassCarriesTheFraction) {
    PassPlan plan = pass_plan(0, 0.5f, 5.0f);  // n = 2.5
    ASSERT_EQ(plan.count, 3);
    EXPECT_EQ(pass_strength(plan, 0, 2.0f), 2.0f);
    EXPECT_EQ(pass_strength(plan, 1, 2.0f), 2.0f);
    EXPECT_EQ(pass_strength(plan, 2, 2.0f), 1.0f);
    plan = pass_plan(0, 0.5f, 4.0f);  // n = 2, whole: the last pass has strength 0
    ASSERT_EQ(plan.count, 2);
    EXPECT_EQ(pass_strength(plan, 1, 2.0f), 0.0f);
}

TEST(ShaperSlopeFactor, LevelWidthTimesHeightScaleOverWorldSize) {
    const SlopeFactor s = slope_factor(256, 2.0f, 1024.0f);
    EXPECT_EQ(s.inverse, 2.0f);
    EXPECT_EQ(s.factor, 0.5f);
}

}  // namespace
}  // namespace thermal_shaper
