// The colour chosen for a point-cloud triangle: the majority of its thirteen samples.
#include "mesh/triangle_colors.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using triangle_colors::Vec3;

TEST(TriangleColors, TheSampleMostLikeTheOthersWins) {
    const Vec3 a(0.0f, 0.25f, 0.0f), b(1.0f, 1.0f, 0.75f), c(0.5f, 0.5f, 0.5f);
    struct Case {
        const char* name;
        std::vector<int> which;  // 0: a, 1: b, 2: c, per sample
        Vec3 expected;
    };
    const std::vector<Case> cases = {
        {"all alike", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, a},
        {"six against seven", {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1}, b},
        {"seven against six", {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0}, a},
        {"equal scores: the earlier sample", {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2}, b},
    };
    for (const Case& k : cases) {
        Vec3 samples[triangle_colors::sample_count];
        for (int i = 0; i < triangle_colors::sample_count; ++i) samples[i] = k.which[i] == 0 ? a : (k.which[i] == 1 ? b : c);
        const Vec3 chosen = triangle_colors::most_similar(samples);
        EXPECT_EQ(chosen.x(), k.expected.x()) << k.name;
        EXPECT_EQ(chosen.y(), k.expected.y()) << k.name;
        EXPECT_EQ(chosen.z(), k.expected.z()) << k.name;
    }
}

// Samples are read from the cells under them, clamped to the grid: a triangle reaching far
// outside a 4 × 3 grid whose columns hold their own index reads the border columns.
TEST(TriangleColors, SamplesReadTheClampedCellsUnderThem) {
    const int w = 4, h = 3;
    std::vector<float> column(w * h), zero(w * h, 0.0f);
    for (int i = 0; i < w * h; ++i) column[i] = static_cast<float>(i % w);
    // Sample 2 (weights 0.2, 0.6, 0.2) lies at x = 41.2: the last column.
    EXPECT_EQ(triangle_colors::sample_cell(triangle_colors::sample_position(2, {-100, 1}, {100, 1}, {6, 1}), w, h),
              1u * w + 3u);
    EXPECT_EQ(triangle_colors::sample_cell({1e30f, -1e30f}, w, h), 3u);
    EXPECT_EQ(triangle_colors::sample_cell({0.999f, 2.5f}, w, h), 2u * w + 0u);
    // A triangle inside one column's cells takes that column's value.
    const Vec3 inside = triangle_colors::pick_triangle_color({2.1f, 0.2f}, {2.9f, 0.3f}, {2.5f, 2.8f}, column.data(),
                                                             zero.data(), zero.data(), w, h);
    EXPECT_EQ(inside.x(), 2.0f);
}

}  // namespace
