/*
 * Pins the random helpers to fixed numbers, bit for bit: the xorshift32 step, nonzero_state, which
 * replaces a zero state, the mapping of a state to a float in [0, 1], the rejection-sampled
 * uniform_index and the seeded shuffle. The direction tests then use the shuffle to predict each
 * make_directions entry from the plain or computed table of 32 unit directions.
 */
#include "random/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace {

using namespace random_helpers;

// Compares floats by bit pattern, so that -0 and 0 differ and any rounding change shows.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

TEST(Xorshift, KnownSequences) {
    EXPECT_EQ(xorshift32(1u), 270369u);
    EXPECT_EQ(xorshift32(270369u), 67634689u);
    EXPECT_EQ(xorshift32(0u), 0u) << "0 is the fixed point that users replace";
    // nonzero_state replaces only 0, with 2721387330, which is 0xA2351342; 5 is kept, and each
    // assignment below steps on from the replaced state.
    std::uint32_t s = nonzero_state(0u);
    EXPECT_EQ(s, 2721387330u);
    const std::uint32_t expected[] = {200752876u, 1769199577u, 1654078909u, 557529741u};
    for (std::uint32_t e : expected) EXPECT_EQ(s = xorshift32(s), e);
    EXPECT_EQ(nonzero_state(5u), 5u);
}

// A spawn position folds the grid extent into the scale: W = 256 and H = 128 with the states
// 270369 and 67634689 give the point (90.47076, 52.50581).
TEST(UnitFloat, ValuesAndScaledUse) {
    // unit_bits is state x 625341313 - 1 modulo 2^32.
    EXPECT_EQ(unit_bits(270369u), 270369u * 625341313u - 1u);
    EXPECT_EQ(unit_float(0u), 1.0f) << "0 x m - 1 wraps to the largest integer";
    const std::uint32_t inverse = 0x36764C81u;  // 625341313 x inverse = 1 (mod 2^32)
    ASSERT_EQ(625341313u * inverse, 1u);
    // The inverse maps to 0 and state 0 maps to 1, so unit_float spans the closed range [0, 1].
    EXPECT_EQ(unit_float(inverse), 0.0f);
    EXPECT_EQ(bits(scaled_unit_float(270369u, 256.0f)), bits(90.47076f));
    EXPECT_EQ(bits(scaled_unit_float(67634689u, 128.0f)), bits(52.50581f));
    // State 0 gives the scale itself, so a scaled value can reach the upper edge.
    EXPECT_EQ(scaled_unit_float(0u, 256.0f), 256.0f);
}

// Every integer of the top of the range, reached through its state: from 0xFFFFFF80 on the
// conversion rounds to 2^32 (ties to even), so exactly 128 integers give 1.0, and none more.
TEST(UnitFloat, TailRoundsTheTop128IntegersToOne) {
    const std::uint32_t inverse = 0x36764C81u;
    int ones = 0;
    // Breaks at 0xFFFFFFFF rather than testing u, since ++u would wrap to 0; (u + 1) x inverse
    // makes unit_bits return u exactly.
    for (std::uint32_t u = 0xFFFFF000u;; ++u) {
        const std::uint32_t state = (u + 1u) * inverse;
        ASSERT_EQ(unit_bits(state), u);
        const float v = unit_float(state);
        ASSERT_LE(v, 1.0f) << u;
        // Near 2^32 floats are 256 apart, so integers from 2^32 - 128 up round to 2^32 and give
        // 1.0.
        if (v == 1.0f) {
            ++ones;
            ASSERT_GE(u, 0xFFFFFF80u) << u;
        } else {
            ASSERT_LT(u, 0xFFFFFF80u) << u;
        }
        if (u == 0xFFFFFFFFu) break;
    }
    EXPECT_EQ(ones, 128);
}

// A scripted source of 32-bit values for the index draw.
struct Script {
    std::vector<std::uint32_t> values;
    std::size_t used = 0;
    std::uint32_t operator()() { return values.at(used++); }
};

TEST(UniformIndex, AcceptsRejectsAndReduces) {
    struct Case {
        const char* what;
        std::uint32_t i;
        std::vector<std::uint32_t> outputs;
        std::uint32_t index;
        std::size_t used;
    };
    // The bound is i + 1. For bound 3, 2^32 mod 3 = 1 rejects only 0xFFFFFFFF, and the next value
    // 7 gives 7 mod 3 = 1. For bound 7, 2^32 mod 7 = 4 rejects the top four. Bound 4 rejects
    // nothing. The plain draw is 12 mod 5 = 2.
    const Case cases[] = {
        {"plain draw", 4, {12u}, 2u, 1},
        {"top of the range rejected for a bound that does not divide 2^32", 2, {0xFFFFFFFFu, 7u}, 1u, 2},
        {"last full block accepted", 2, {0xFFFFFFFCu}, 0xFFFFFFFCu % 3u, 1},
        {"bound 4 divides 2^32: every value accepted", 3, {0xFFFFFFFFu}, 3u, 1},
        {"bound 2", 1, {0xFFFFFFFFu}, 1u, 1},
        {"bound 7 rejects its top four values", 6, {0xFFFFFFFFu, 0xFFFFFFFCu, 0xFFFFFFFBu}, 0xFFFFFFFBu % 7u, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script script{c.outputs};
        EXPECT_EQ(uniform_index(script, c.i), c.index);
        EXPECT_EQ(script.used, c.used);
    }
}

std::vector<int> iota(int n) {
    std::vector<int> v(n);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

// Permutations worked out independently of the standard library's engine.
TEST(ShuffleSeeded, HandVectors) {
    struct Case {
        std::uint32_t seed;
        std::vector<int> permutation;
    };
    // Seed 0 is used unchanged, and 8 and 32 entries give unrelated orders, not one a prefix of
    // the other.
    const Case cases[] = {
        {0u, {4, 5, 6, 7, 2, 3, 1, 0}},
        {0xA2351342u, {7, 1, 5, 0, 6, 4, 2, 3}},
        {5489u, {4, 0, 3, 1, 5, 7, 6, 2}},
        {1u, {3, 5, 2, 7, 0, 1, 6, 4}},
        {0u, {17, 27, 30, 7, 24, 11, 15, 16, 13, 31, 5, 18, 3, 10, 26, 1,
              9, 4, 12, 0, 14, 22, 25, 23, 28, 6, 19, 8, 2, 20, 21, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        std::vector<int> list = iota(static_cast<int>(c.permutation.size()));
        shuffle_seeded(list, c.seed);
        EXPECT_EQ(list, c.permutation);
    }
}

TEST(ShuffleSeeded, IsNotTheStandardShuffle) {
    std::vector<int> ours = iota(32), standard = iota(32);
    shuffle_seeded(ours, 0u);
    std::mt19937 engine(0u);
    std::shuffle(standard.begin(), standard.end(), engine);
    // Same seed and engine type, yet the order differs, so shuffle_seeded is not std::shuffle over
    // std::mt19937.
    EXPECT_NE(ours, standard);
}

TEST(ShuffleSeeded, ShortListsDrawNothing) {
    std::vector<int> one{42}, none;
    shuffle_seeded(one, 7u);
    shuffle_seeded(none, 7u);
    EXPECT_EQ(one, std::vector<int>{42});
    EXPECT_TRUE(none.empty());
}

TEST(Directions, UnshuffledTableEntries) {
    struct Case {
        int j;
        float x, y;
    };
    // Entry j is the angle j x 2 pi / 32; at 8, 16 and 24 the float rounding of the angle leaves
    // tiny nonzero values where 0 would be exact.
    const Case cases[] = {{0, 1.0f, 0.0f}, {8, -4.371139e-08f, 1.0f}, {16, -1.0f, -8.742278e-08f},
                          {24, 1.1924881e-08f, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.j);
        EXPECT_EQ(bits(unit_directions[c.j][0]), bits(c.x));
        EXPECT_EQ(bits(unit_directions[c.j][1]), bits(c.y));
    }
    // The angle in both forms: (float)j x pi/16 and (1/32) x ((float)j x 2 pi).
    for (std::uint32_t j = 0; j < 32; ++j)
        EXPECT_EQ(bits(direction_angle(j, 32)), bits(static_cast<float>(j) * 0.19634955f)) << j;
}

// The constants and the run-time cosine and sine agree bit for bit on this platform.
TEST(Directions, ComputedTableMatchesTheConstants) {
    const std::vector<sycl::float2> computed = computed_directions(32);
    ASSERT_EQ(computed.size(), 32u);
    for (int j = 0; j < 32; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(bits(computed[j].x()), bits(unit_directions[j][0]));
        EXPECT_EQ(bits(computed[j].y()), bits(unit_directions[j][1]));
    }
}

// Orvo.AdaptiveCpp shuffles the constant table, Orvo.oneAPI the one computed at run time.
TEST(Directions, MakeDirectionsIsTheShuffledTable) {
    const std::vector<sycl::float2> computed = computed_directions(32);
    for (std::uint32_t seed : {0u, 0xA2351342u, 123456789u}) {
        SCOPED_TRACE(seed);
        std::vector<int> order = iota(32);
        shuffle_seeded(order, seed);
        // Entry i is direction order[i]: false shuffles the constant table, true the computed one.
        const auto table = make_directions<false>(seed);
        const auto table_oneapi = make_directions<true>(seed);
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(bits(table[i].x()), bits(unit_directions[order[i]][0])) << i;
            EXPECT_EQ(bits(table[i].y()), bits(unit_directions[order[i]][1])) << i;
            EXPECT_EQ(bits(table_oneapi[i].x()), bits(computed[order[i]].x())) << i;
            EXPECT_EQ(bits(table_oneapi[i].y()), bits(computed[order[i]].y())) << i;
        }
    }
    // 0xA2351342 is what nonzero_state(0) returns, so equal tables would mean seed 0 had been
    // replaced.
    const auto a = make_directions(0u), b = make_directions(0xA2351342u);
    EXPECT_FALSE(std::equal(a.begin(), a.end(), b.begin(),
                            [](const sycl::float2& p, const sycl::float2& q) { return p.x() == q.x() && p.y() == q.y(); }))
        << "seed 0 is used as it is, not replaced";
}

}  // namespace
