// One colour path and the per-batch blend of a cell, on small host grids.
#include "flow/color_blend.hpp"
#include "flow/color_path.hpp"
#include "float_bits.hpp"
#include "random/directions.hpp"
#include "random/xorshift.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using color_transport::PathCall;

// Row-major host grids with the access trace_path asks for; the colour of a cell is its index
// (channel 0), twice it (channel 1) and minus it (channel 2), so a sum tells where it came from.
struct HostGrids {
    int rows, cols;
    std::vector<float> filled, lengths, sums[3], visits;
    std::array<sycl::float2, 32> table = random_helpers::make_directions(3);
    // The additions made before each read of the colour under the path: 0 for the seed cell's
    // colour, then the pick-ups.
    mutable std::vector<int> colour_reads;
    int additions = 0;

    struct Rows {
        const float* cells;
        int cols;
        const float* operator[](std::int64_t r) const { return cells + r * cols; }
    };

    HostGrids(int rows_, int cols_, float slope) : rows(rows_), cols(cols_) {
        const std::size_t n = static_cast<std::size_t>(rows) * cols;
        filled.resize(n);
        lengths.assign(n, 1.0f);
        for (auto& s : sums) s.assign(n, 0.0f);
        visits.assign(n, 0.0f);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) filled[y * cols + x] = -slope * static_cast<float>(x);  // down along +x
    }
    Rows heights() const { return {filled.data(), cols}; }
    float colour(int channel, std::int64_t r, std::int64_t c) const {
        if (channel == 0) colour_reads.push_back(additions);
        const float i = static_cast<float>(r * cols + c);
        return channel == 0 ? i : channel == 1 ? 2.0f * i : -i;
    }
    float length(std::int64_t r, std::int64_t c) const { return lengths[r * cols + c]; }
    sycl::float2 direction(std::uint32_t j) const { return table[j]; }
    void add(std::int64_t r, std::int64_t c, const float carried[3]) {
        for (int k = 0; k < 3; ++k) sums[k][r * cols + c] += carried[k];
        visits[r * cols + c] += 1.0f;
        ++additions;
    }
    float total_visits() const {
        float t = 0.0f;
        for (float v : visits) t += v;
        return t;
    }
};

PathCall call_for(const HostGrids& g, float steps, float carry, bool straight = true, bool length_mask = false) {
    PathCall call{};
    call.rows = g.rows;
    call.cols = g.cols;
    call.last_x = static_cast<float>(g.cols) - 1.0f;
    call.last_y = static_cast<float>(g.rows) - 1.0f;
    call.steps = steps;
    call.carry_scale = carry;
    call.seed = 11;
    call.straight = straight;
    call.has_length_mask = length_mask;
    return call;
}

struct PathCase {
    std::string what;
    float slope, steps;
    sycl::float2 seed;
    float length_at_seed;  // NaN: no length mask
    bool picking;
    float visits;
};

TEST(ColorPath, CaseTable) {
    const float none = std::numeric_limits<float>::quiet_NaN();
    const PathCase cases[] = {
        {"seed in the last column", 1.0f, 16.0f, {39.5f, 2.5f}, none, true, 0.0f},
        {"seed in the last row", 1.0f, 16.0f, {2.5f, 4.5f}, none, true, 0.0f},
        {"zero gradient", 0.0f, 16.0f, {2.5f, 2.5f}, none, true, 0.0f},
        {"steps 2", 1.0f, 2.0f, {2.5f, 2.5f}, none, true, 1.0f},
        {"steps 0", 1.0f, 0.0f, {2.5f, 2.5f}, none, true, 1.0f},
        {"steps NaN", 1.0f, none, {2.5f, 2.5f}, none, true, 1.0f},
        {"length mask 0", 1.0f, 16.0f, {2.5f, 2.5f}, 0.0f, true, 1.0f},
        {"length mask negative", 1.0f, 16.0f, {2.5f, 2.5f}, -3.0f, true, 1.0f},
        {"length mask NaN", 1.0f, 16.0f, {2.5f, 2.5f}, std::nanf(""), true, 1.0f},
        {"short call on a long slope", 1.0f, 16.0f, {2.5f, 2.5f}, none, true, 15.0f},
        {"half length", 1.0f, 16.0f, {2.5f, 2.5f}, 0.5f, true, 7.0f},
        {"fixed-turn paths: one more", 1.0f, 16.0f, {2.5f, 2.5f}, none, false, 17.0f},
    };
    for (const PathCase& c : cases) {
        HostGrids g(5, 40, c.slope);
        const bool masked = !std::isnan(c.length_at_seed) || c.what == "length mask NaN";
        if (masked) g.lengths[2 * g.cols + 2] = c.length_at_seed;
        const PathCall call = call_for(g, c.steps, 0.0f, true, masked);
        if (c.picking)
            color_transport::trace_path<true>(call, g, 0, c.seed);
        else
            color_transport::trace_path<false>(call, g, 0, c.seed);
        EXPECT_EQ(g.total_visits(), c.visits) << c.what;
        if (c.visits > 0.0f) {
            EXPECT_EQ(g.visits[2 * g.cols + 2], 1.0f) << c.what;
        }
    }
}

TEST(ColorPath, LengthIsCountedExactlyBeyondFloatIntegers) {
    // A float counter stops at 2^24 and would never reach 2^24 + 2.
    EXPECT_FALSE(color_transport::at_length(16777217, 16777218.0f));
    EXPECT_TRUE(color_transport::at_length(16777218, 16777218.0f));
    EXPECT_TRUE(color_transport::at_length(1, std::numeric_limits<float>::quiet_NaN()));
}

TEST(ColorPath, FifthClimbEndsAShortPath) {
    // Downhill along +x, then flat from column 6 on: every move on the flat counts as a climb.
    HostGrids g(5, 40, 1.0f);
    for (int y = 0; y < g.rows; ++y)
        for (int x = 6; x < g.cols; ++x) g.filled[y * g.cols + x] = -6.0f;
    color_transport::trace_path<true>(call_for(g, 16.0f, 0.0f), g, 0, {2.5f, 2.5f});
    // The samples at 3.5 ... 6.5 descend (to -6); from 7.5 on every move is level, and the
    // fifth level move (to 11.5) ends the path: the seed, 4 descending and 4 level positions.
    EXPECT_EQ(g.total_visits(), 9.0f);
}

TEST(ColorPath, CarryLengthZeroLaysThePreviousCellsColour) {
    HostGrids g(5, 40, 1.0f);
    color_transport::trace_path<true>(call_for(g, 8.0f, 0.0f), g, 0, {2.5f, 2.5f});
    const int row = 2 * g.cols;
    EXPECT_EQ(g.sums[0][row + 2], static_cast<float>(row + 2));  // its own colour
    for (int x = 3; x < 9; ++x) {
        EXPECT_EQ(g.visits[row + x], 1.0f) << x;
        EXPECT_EQ(g.sums[0][row + x], static_cast<float>(row + x - 1)) << x;
        EXPECT_EQ(g.sums[2][row + x], -static_cast<float>(row + x - 1)) << x;
    }
}

TEST(ColorPath, CarryScaleAndLongCarry) {
    EXPECT_EQ(color_transport::carry_scale(0.0f, 512), 0.0f);
    // (c - 0.95)^2 x 400 x H + (e^(5c) - 1) x H / (e^5 - 1), the second term fused onto the first.
    const float over = 1.0f - 0.95f;
    const float quadratic = ((over * over) * 400.0f) * 512.0f;
    EXPECT_TRUE(same_bits(std::fma(512.0f * 0.006783655f, std::exp(5.0f) - 1.0f, quadratic),
                          color_transport::carry_scale<false>(1.0f, 512)));
    EXPECT_NEAR(color_transport::carry_scale(1.0f, 512), 1024.0f, 0.5f);
    // Orvo.oneAPI: every step rounded, (e^(5c) - 1) H divided by e^5 - 1 computed; at c = 0.3
    // the two forms differ in the last bit.
    const float rise = std::exp(5.0f * 0.3f) - 1.0f;
    EXPECT_TRUE(same_bits(0.0f + (rise * 512.0f) / (std::exp(5.0f) - 1.0f),
                          color_transport::carry_scale<true>(0.3f, 512)));
    EXPECT_TRUE(same_bits(std::fma(512.0f * 0.006783655f, rise, 0.0f), color_transport::carry_scale<false>(0.3f, 512)));
    EXPECT_NE(color_transport::carry_scale<true>(0.3f, 512), color_transport::carry_scale<false>(0.3f, 512));
    // With a long carry the seed cell's colour travels the whole short path.
    HostGrids g(5, 40, 1.0f);
    color_transport::trace_path<true>(call_for(g, 16.0f, 1.0e9f), g, 0, {2.5f, 2.5f});
    const int row = 2 * g.cols;
    for (int x = 2; x < 17; ++x) EXPECT_EQ(g.sums[0][row + x], static_cast<float>(row + 2)) << x;
}

// The moves after which a path of `moves` moves picks up its colour, from its random draws: two
// before the first pick-up point, one per pick-up for the next point, one per move.
std::vector<int> expected_reads(std::uint32_t index, std::uint32_t seed, float scale, int moves) {
    using random_helpers::unit_float;
    using random_helpers::xorshift32;
    std::uint32_t state = xorshift32(xorshift32(index + seed));
    float next = scale * unit_float(state);
    std::vector<int> reads{0};
    for (int k = 0; k < moves; ++k) {
        if (static_cast<float>(k) >= next) {
            reads.push_back(k + 1);
            state = xorshift32(state);
            next = std::fma(unit_float(state), scale, next);
        }
        state = xorshift32(state);
    }
    return reads;
}

TEST(ColorPath, CarryLengthOnePicksUpAtIntervalsOfUpToTwiceTheRows) {
    // 512 rows: pick-ups about 512 moves apart on a slope long enough for a few of them.
    HostGrids g(512, 3000, 1.0f);
    const float scale = color_transport::carry_scale(1.0f, g.rows);
    color_transport::trace_path<true>(call_for(g, 2990.0f, scale), g, 0, {1.5f, 256.5f});
    EXPECT_EQ(g.additions, 2989);
    const std::vector<int> expected = expected_reads(0, 11, scale, 2989);
    EXPECT_EQ(g.colour_reads, expected);
    EXPECT_GE(expected.size(), 4u);
    for (std::size_t i = 2; i < expected.size(); ++i) EXPECT_LE(expected[i] - expected[i - 1], 1025);
    // Between pick-ups the colour of the cell picked up from is laid.
    const int row = 256 * g.cols;
    EXPECT_EQ(g.sums[0][row + 1 + expected[1]], static_cast<float>(row + expected[1]));
}

TEST(ColorPath, StraightPathsKeepTheirPickUpMoves) {
    // On a plane falling along +x every path keeps descending; random turns move it off its row,
    // but the pick-ups follow the random state, which advances on every move either way.
    std::vector<int> reads[2];
    for (bool straight : {true, false}) {
        HostGrids g(600, 400, 1.0f);
        color_transport::trace_path<true>(call_for(g, 201.0f, 24.0f, straight), g, 0, {2.5f, 300.5f});
        EXPECT_EQ(g.additions, 200) << straight;
        reads[straight] = g.colour_reads;
        float off_the_row = g.total_visits();
        for (int x = 0; x < g.cols; ++x) off_the_row -= g.visits[300 * g.cols + x];
        EXPECT_EQ(off_the_row > 0.0f, !straight) << straight;
    }
    EXPECT_EQ(reads[0], reads[1]);
    EXPECT_EQ(reads[0], expected_reads(0, 11, 24.0f, 200));
    EXPECT_GE(reads[0].size(), 6u);
}

TEST(ColorBlend, OwnWeightAndUnboundedReciprocal) {
    EXPECT_EQ(color_transport::own_colour_weight(0.9f), 2.0f);
    EXPECT_EQ(color_transport::own_colour_weight(0.0f), 146.0f);
    EXPECT_EQ(color_transport::own_colour_weight(1.9f), -6.0f);

    // Bit-for-bit against the order of operations: Orvo.AdaptiveCpp fuses d, t, the colour and
    // the height update; Orvo.oneAPI rounds every step and forms the colour as
    // blend inv t + (1 - blend) col.
    const color_transport::BlendStep step{0.3f, 2.0f, 0.7f, 1.0e-5f};
    const float sums[3] = {1.1f, 0.4f, 2.3f};
    const float before[3] = {0.2f, 0.5f, 0.9f};
    float fused[3] = {0.2f, 0.5f, 0.9f}, h = 1.0f;
    float* colours[3] = {&fused[0], &fused[1], &fused[2]};
    color_transport::blend_cell<false>(step, 3.0f, sums, colours, h);
    float rounded[3] = {0.2f, 0.5f, 0.9f}, h_rounded = 1.0f;
    float* colours_rounded[3] = {&rounded[0], &rounded[1], &rounded[2]};
    color_transport::blend_cell<true>(step, 3.0f, sums, colours_rounded, h_rounded);
    const float inv = 1.0f / std::fma(0.3f, 3.0f, 2.0f);
    const float inv_rounded = 1.0f / (0.3f * 3.0f + 2.0f);
    int differ = 0;
    for (int k = 0; k < 3; ++k) {
        const float t = std::fma(0.3f, sums[k], 2.0f * before[k]);
        EXPECT_TRUE(same_bits(std::fma(t * inv - before[k], 0.7f, before[k]), fused[k])) << k;
        const float t_rounded = 0.3f * sums[k] + 2.0f * before[k];
        EXPECT_TRUE(same_bits(0.7f * inv_rounded * t_rounded + (1.0f - 0.7f) * before[k], rounded[k])) << k;
        differ += fused[k] != rounded[k] ? 1 : 0;
    }
    EXPECT_GT(differ, 0);
    EXPECT_TRUE(same_bits(std::fma(3.0f, 1.0e-5f, 1.0f), h));
    EXPECT_TRUE(same_bits(3.0f * 1.0e-5f + 1.0f, h_rounded));

    // w x c + k = 0: the colours stay, the height still rises.
    const color_transport::BlendStep zero{2.0f, -6.0f, 1.0f, 0.5f};
    float z[3] = {0.25f, 0.5f, 0.75f}, hz = 1.0f;
    float* zc[3] = {&z[0], &z[1], &z[2]};
    color_transport::blend_cell(zero, 3.0f, sums, zc, hz);
    EXPECT_EQ(z[0], 0.25f);
    EXPECT_EQ(z[1], 0.5f);
    EXPECT_EQ(z[2], 0.75f);
    EXPECT_EQ(hz, 2.5f);
}

}  // namespace
