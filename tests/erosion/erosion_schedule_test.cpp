// The level schedule, the per-level factors and the plan of the erosion pyramid.
#include "erosion/erosion_schedule.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using namespace parallel_erosion;

Parameters worked(float feature_length) {
    Parameters p{};
    p.width = 1024;
    p.height = 1024;
    p.world_size = 1024.0f;
    p.height_scale = 1.0f;
    p.feature_length = feature_length;
    p.iterations = 10.0f;
    return p;
}

// Distance in units in the last place between two finite floats of the same sign.
std::int64_t ulps(float a, float b) {
    return std::llabs(static_cast<std::int64_t>(std::bit_cast<std::int32_t>(a)) -
                      static_cast<std::int64_t>(std::bit_cast<std::int32_t>(b)));
}

// g = 2^-t from the exact ramp, in double.
double exact_gain(double fraction, int k) {
    const double m = std::fmax(fraction + (k - 3.5), 0.0);
    const double c = 4.0 / 3.0;
    return std::exp2(-((m - c) + c * std::exp(-m / c)));
}

TEST(ErosionSchedule, WorkedSchedules) {
    struct Case {
        const char* what;
        float feature_length;
        float normalised;  // expected within 1 ulp
        float depth;       // as printed, to 5e-5
        int levels;
        std::vector<int> counts;  // n(k) for k = 0 ... L - 1
    };
    const Case cases[] = {
        {"five whole levels", 64.0f, 64.0f, 5.0f, 5, {10, 10, 10, 10, 7}},
        {"normalised feature length", 1024.0f, 346.0414f, 7.4348f, 8, {5, 10, 10, 10, 9, 6, 3, 2}},
        {"below one level", 3.0f, 3.0f, 0.58496f, 1, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parameters p = worked(c.feature_length);
        p.feature_length = normalised_feature_length(p);
        EXPECT_LE(ulps(p.feature_length, c.normalised), 1) << p.feature_length;
        const LevelSchedule s = LevelSchedule::from(p);
        EXPECT_NEAR(s.depth, c.depth, 5e-5f);
        EXPECT_EQ(s.level_count, c.levels);
        // Both deliverables' arithmetic gives the worked counts, each gain within 1 ulp.
        std::vector<int> counts, counts_oneapi;
        for (int k = 0; k < s.level_count; ++k) {
            counts.push_back(s.iterations<false>(k));
            counts_oneapi.push_back(s.iterations<true>(k));
        }
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(counts_oneapi, c.counts);
        for (int k = 0; k < s.level_count; ++k) {
            const float exact = static_cast<float>(exact_gain(s.fraction, k));
            EXPECT_LE(ulps(s.gain<false>(k), exact), 1) << "k " << k << " g " << s.gain<false>(k);
            EXPECT_LE(ulps(s.gain<true>(k), exact), 1) << "k " << k << " g " << s.gain<true>(k);
        }
    }
    // The gains the worked schedule prints, and the fraction of the other two.
    const LevelSchedule five = LevelSchedule::from(worked(64.0f));
    EXPECT_EQ(five.fraction, 1.0f) << "an integer depth gives the coarsest level the full count";
    EXPECT_NEAR(five.gain(3), 0.94406f, 5e-6f);
    EXPECT_NEAR(five.gain(4), 0.65997f, 5e-6f);
    Parameters deep = worked(1024.0f);
    deep.feature_length = normalised_feature_length(deep);
    EXPECT_NEAR(LevelSchedule::from(deep).fraction, 0.4348f, 5e-5f);
    EXPECT_NEAR(LevelSchedule::from(worked(3.0f)).fraction, 0.66031f, 1e-5f);
}

// r = 1 becomes 11/30 - (1/6) / 5.8 exactly as the record's float constants give it, the
// denominator in one fused step; r at or below 0.2 is only rescaled.
TEST(ErosionSchedule, FeatureLengthNormalisation) {
    Parameters p = worked(1024.0f);
    const float denominator = std::fma(1.0f, 6.0f, std::bit_cast<float>(0xBE4CCCD0u));
    EXPECT_EQ(normalised_feature_length(p), (0.36666667f - 0.16666667f / denominator) * 1024.0f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(-0.20000005f), 0xBE4CCCD0u);
    for (float f : {0.0f, 10.0f, 204.8f}) {
        p.feature_length = f;
        EXPECT_EQ(normalised_feature_length(p), ((1.0f / 1024.0f) * f) * 1024.0f) << f;
    }
    p.feature_length = 1e30f;
    EXPECT_LE(normalised_feature_length(p) / 1024.0f, 0.36666667f);
}

// Orvo.AdaptiveCpp fuses the ramps' multiply-adds and the normalisation's denominator;
// Orvo.oneAPI rounds every step and forms -ln 2 t of the gain as ln 2 x 4/3 - ln 2 (m + 4/3 e).
// Cases where the two differ in the last bit, so that neither form can stand in for the other.
TEST(ErosionSchedule, DeliverableForms) {
    const float minus_point_2 = std::bit_cast<float>(0xBE4CCCD0u);
    Parameters p = worked(0.7f * 1024.0f);  // r = 0.7
    const float r = (1.0f / 1024.0f) * p.feature_length;
    EXPECT_EQ(normalised_feature_length<false>(p),
              (0.36666667f - 0.16666667f / std::fma(r, 6.0f, minus_point_2)) * 1024.0f);
    EXPECT_EQ(normalised_feature_length<true>(p), (0.36666667f - 0.16666667f / (r * 6.0f + minus_point_2)) * 1024.0f);
    EXPECT_NE(normalised_feature_length<false>(p), normalised_feature_length<true>(p));

    // The gain of a level with m = 0: exactly 1 in the fused form, 1 - 2^-24 in the other.
    const LevelSchedule s = LevelSchedule::at_depth(5.0f, 10.0f);
    EXPECT_EQ(s.gain<false>(0), 1.0f);
    EXPECT_EQ(s.gain<true>(0), std::exp(0.9241962f - 0.6931472f * 1.3333334f));
    EXPECT_EQ(s.gain<true>(0), 0.99999994f);
    const float m = 1.5f;  // k = 4 with frac 1
    EXPECT_EQ(s.gain<true>(4), std::exp(0.9241962f - 0.6931472f * (m + 1.3333334f * std::exp(-0.75f * m))));
    EXPECT_EQ(s.gain<false>(4), std::exp(-0.6931472f * std::fma(std::exp(m * -0.75f), 1.3333334f, m - 1.3333334f)));

    // The ramp of the cut factor at m = 0.3.
    EXPECT_EQ(ramp<false>(0.3f, 0.8333333f, -1.2f), std::fma(std::exp(0.3f * -1.2f), 0.8333333f, 0.3f - 0.8333333f));
    EXPECT_EQ(ramp<true>(0.3f, 0.8333333f, -1.2f), std::exp(0.3f * -1.2f) * 0.8333333f + (0.3f - 0.8333333f));
    EXPECT_NE(ramp<false>(0.3f, 0.8333333f, -1.2f), ramp<true>(0.3f, 0.8333333f, -1.2f));
    Parameters q{};
    q.cut_strength = 0.8f;
    EXPECT_NE(level_factors<false>(q, 2, 0.3f, 100.0f).a, level_factors<true>(q, 2, 0.3f, 100.0f).a);
}

TEST(ErosionSchedule, LevelShiftAndTangents) {
    EXPECT_EQ(level_shift_of(0.0f), 100.0f);
    EXPECT_EQ(level_shift_of(0.25f), 2.0f);
    EXPECT_EQ(tangent_of_degrees(0.0f), 0.0f);
    EXPECT_EQ(tangent_of_degrees(45.0f), std::tan(0.017453294f * 45.0f));
}

// Depths below one level: the base alone with index 0 and n(0) = ceil(10 x frac) (k = -1, which
// L <= 0 would name, gives the same count); undefined and infinite depths stay bounded.
TEST(ErosionSchedule, ShallowAndUndefinedDepths) {
    struct Case {
        const char* what;
        float depth;
        int level_count;
        int base_index;
        int base_count;  // of a base count 10, on a base of index 0
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"x = 1", 1.0f, 1, 0, 10},
        {"x = 0.58", 0.58496f, 1, 0, static_cast<int>(std::ceil(10.0f * std::exp(0.58496f - 1.0f)))},
        {"x = 0", 0.0f, 0, 0, static_cast<int>(std::ceil(10.0f * std::exp(-1.0f)))},
        {"x = -3.2", -3.2f, -3, 0, 1},
        {"NaN", nan, 0, 0, 0},
        {"minus infinity: frac 0 becomes 1", -inf, INT32_MIN, 0, 10},
        {"infinite", inf, INT32_MAX, INT32_MAX - 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LevelSchedule s = LevelSchedule::at_depth(c.depth, 10.0f);
        EXPECT_EQ(s.level_count, c.level_count);
        EXPECT_EQ(s.base_index(), c.base_index);
        if (c.base_index == 0) {
            EXPECT_EQ(s.iterations(0), c.base_count);
            EXPECT_EQ(s.iterations(-1), s.iterations(0));
        }
    }
}

TEST(ErosionSchedule, IterationCountConversions) {
    struct Case {
        float base;
        int count;
    };
    const Case cases[] = {{0.0f, 0}, {-5.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {1e30f, INT32_MAX},
                          {2.5f, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(LevelSchedule::at_depth(5.0f, c.base).iterations(1), c.count);
    }
}

// The coarsest level keeps the bases (with no level offset); far from it each step of k
// scales a by 3/5, b by 2/5 and c by 2.
TEST(ErosionSchedule, LevelFactors) {
    Parameters p{};
    p.cut_strength = 0.8f;
    p.shaping_strength = 0.3f;
    const LevelFactors coarsest = level_factors(p, 0, 0.4348f, level_shift_of(0.0f));
    EXPECT_EQ(coarsest.a, 0.8f);
    EXPECT_EQ(coarsest.b, 0.3f);
    EXPECT_EQ(coarsest.c, 1.0f);
    const float shift = level_shift_of(0.5f);  // 1
    const LevelFactors f20 = level_factors(p, 20, 1.0f, shift), f21 = level_factors(p, 21, 1.0f, shift);
    EXPECT_NEAR(f21.a / f20.a, 0.6f, 1e-5f);
    EXPECT_NEAR(f21.b / f20.b, 0.4f, 1e-5f);
    EXPECT_NEAR(f21.c / f20.c, 2.0f, 1e-5f);
    p.shaping_strength = 0.0f;
    EXPECT_EQ(level_factors(p, 3, 1.0f, shift).b, 0.0f);
}

TEST(ErosionSchedule, BatchSize) {
    struct Case {
        std::uint64_t rows, columns;
        int slots;
    };
    const Case cases[] = {{0, 0, 1}, {1, 511, 1}, {16, 32, 2}, {32, 32, 4}, {1024, 1024, 4096},
                          {std::uint64_t(1) << 20, std::uint64_t(1) << 20, 1}};  // 2^32 slots: low 32 bits 0
    for (const Case& c : cases) EXPECT_EQ(batch_size(c.rows, c.columns), c.slots) << c.rows << " x " << c.columns;
}

struct Level {
    int index;
    std::uint64_t rows, columns;
    bool operator==(const Level&) const = default;
};

std::vector<Level> levels_of(const std::vector<LevelPlan>& plan) {
    std::vector<Level> out;
    for (const LevelPlan& l : plan) out.push_back({l.index, l.rows, l.columns});
    return out;
}

// Odd sizes halve downward; a short wide grid stops at its last single-row level and keeps
// the indices of the depth asked for.
TEST(ErosionSchedule, LevelTable) {
    EXPECT_EQ(levels_of(plan_levels(LevelSchedule::at_depth(2.5f, 1.0f), 769, 1025)),
              (std::vector<Level>{{2, 769, 1025}, {1, 384, 512}, {0, 192, 256}}));
    const std::vector<LevelPlan> wide = plan_levels(LevelSchedule::at_depth(9.2f, 1.0f), 8, 4096);
    EXPECT_EQ(levels_of(wide), (std::vector<Level>{{9, 8, 4096}, {8, 4, 2048}, {7, 2, 1024}, {6, 1, 512}}));
    EXPECT_EQ(levels_of(plan_levels(LevelSchedule::at_depth(0.3f, 1.0f), 1, 1)), (std::vector<Level>{{0, 1, 1}}));
    EXPECT_EQ(plan_levels(LevelSchedule::at_depth(std::numeric_limits<float>::infinity(), 1.0f), 64, 64).size(), 7u);
}

// The progress total of the five-level worked schedule: cells x n(k) over the levels.
TEST(ErosionSchedule, ProgressTotal) {
    const std::vector<LevelPlan> plan = plan_levels(LevelSchedule::from(worked(64.0f)), 1024, 1024);
    double total = 0.0;
    for (const LevelPlan& l : plan) total += l.work();
    EXPECT_EQ(total, 1024.0 * 1024 * 7 + (512.0 * 512 + 256 * 256 + 128 * 128 + 64 * 64) * 10);
    // A negative base count runs nothing and adds nothing.
    EXPECT_EQ(plan_levels(LevelSchedule::at_depth(5.0f, -4.0f), 64, 64).front().work(), 0.0);
}

}  // namespace
