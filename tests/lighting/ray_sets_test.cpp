// The sun-disk samples and the ambient directions: counts, fixed patterns, the jitter slots of
// the rings, the icosphere's kept vertices, and the degenerate suns.
#include "lighting/ray_sets.hpp"
#include "random/xorshift.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using lighting::Direction;
using lighting::Offset;
using lighting::Parameters;

struct Samples {
    std::vector<Direction> directions = std::vector<Direction>(1024, Direction(-7.0f, -7.0f, -7.0f));
    std::vector<Offset> offsets = std::vector<Offset>(1024, Offset(-7.0f, -7.0f));
    std::int32_t count = 0;
};

Samples sun_samples(std::int32_t mode, float angular_size, Direction d) {
    Parameters p{};
    p.sun_direction[0] = d.x();
    p.sun_direction[1] = d.y();
    p.sun_direction[2] = d.z();
    p.sun_disk_mode = mode;
    p.sun_angular_size = angular_size;
    Samples s;
    s.count = lighting::sun_disk_samples(p, s.directions, s.offsets);
    return s;
}

float dot(const Direction& a, const Direction& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }
Direction unit(const Direction& v) {
    const float l = std::sqrt(dot(v, v));
    return {v.x() / l, v.y() / l, v.z() / l};
}
bool same_direction_bits(const Direction& a, const Direction& b) {
    return std::bit_cast<std::uint32_t>(a.x()) == std::bit_cast<std::uint32_t>(b.x()) &&
           std::bit_cast<std::uint32_t>(a.y()) == std::bit_cast<std::uint32_t>(b.y()) &&
           std::bit_cast<std::uint32_t>(a.z()) == std::bit_cast<std::uint32_t>(b.z());
}

TEST(SunDiskSamples, CountsAndWrittenEntriesPerMode) {
    // Negative modes other than the fixed patterns give the centre sample alone.
    const struct {
        std::int32_t mode, count;
    } cases[] = {{0, 1}, {1, 7}, {2, 19}, {17, 919}, {-1, 1}, {-4, 4}, {-8, 8}, {-5, 1}, {-1000, 1}, {INT32_MIN, 1}};
    const Direction d(0.3f, -0.4f, 0.8660254f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(lighting::sun_sample_count_of(c.mode), c.count);
        const Samples s = sun_samples(c.mode, 0.5f, d);
        ASSERT_EQ(s.count, c.count);
        for (std::int32_t i = 0; i < s.count; ++i) {
            EXPECT_TRUE(std::isfinite(s.directions[i].x()) && std::isfinite(s.directions[i].z())) << i;
            EXPECT_GE(s.offsets[i].x(), -0.2f) << i;
            EXPECT_LE(s.offsets[i].y(), 1.2f) << i;
        }
        EXPECT_EQ(s.directions[s.count].x(), -7.0f);  // nothing beyond the count
        if (c.count == 1 || c.mode >= 0) {
            EXPECT_TRUE(same_direction_bits(s.directions[0], d));
            EXPECT_EQ(s.offsets[0].x(), 0.5f);
            EXPECT_EQ(s.offsets[0].y(), 0.5f);
        }
    }
}

TEST(SunDiskSamples, FixedPatternsUseTheUnnormalisedSunAndTheirOffsets) {
    const Direction d(0.3f, 0.4f, 2.0f);
    const float eight[8][2] = {{1, 5}, {3, 9}, {5, 3}, {7, 15}, {9, 1}, {11, 13}, {13, 7}, {15, 11}};
    const float four[4][2] = {{0.625f, 0.125f}, {0.125f, 0.375f}, {0.875f, 0.625f}, {0.375f, 0.875f}};
    const Samples s8 = sun_samples(-8, 123.0f, d), s4 = sun_samples(-4, 0.0f, d);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(same_direction_bits(s8.directions[i], d));
        EXPECT_EQ(s8.offsets[i].x(), eight[i][0] / 16.0f);
        EXPECT_EQ(s8.offsets[i].y(), eight[i][1] / 16.0f);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(same_direction_bits(s4.directions[i], d));
        EXPECT_EQ(s4.offsets[i].x(), four[i][0]);
        EXPECT_EQ(s4.offsets[i].y(), four[i][1]);
    }
}

// Ring 1 of a horizontal sun along x: the frame is U = (0, -1, 0), V = (0, 0, -1), so each
// sample's angle θ can be read back from its direction. Sample j + 1 lies in the first 0.6 of
// its 60° slot, at the angle the generator's draw j gives it; the offset follows θ.
TEST(SunDiskSamples, RingOneSamplesSitInTheirJitterSlots) {
    const Samples s = sun_samples(1, 10.0f, Direction(1.0f, 0.0f, 0.0f));
    std::uint32_t state = random_helpers::nonzero_state(0u);
    for (int j = 0; j < 6; ++j) {
        SCOPED_TRACE(j);
        state = random_helpers::xorshift32(state);
        const float expected =
            (static_cast<float>(j) + static_cast<float>(random_helpers::unit_bits(state)) * 1.3969839e-10f) *
            1.0471976f;
        const Direction& dir = s.directions[j + 1];
        float theta = std::atan2(-dir.z(), -dir.y());
        if (theta < 0.0f) theta += 6.2831855f;
        EXPECT_NEAR(theta, expected, 2e-5f);
        EXPECT_GE(theta, j * 1.0471976f - 1e-5f);
        EXPECT_LE(theta, (j + 0.6f) * 1.0471976f + 1e-5f);
        const float c = std::cos(expected), e = std::sin(expected);
        const float q = std::fmax(std::fabs(c), std::fabs(e));
        EXPECT_NEAR(s.offsets[j + 1].x(), 0.5f + 0.4472136f * (c / q) - 0.2236068f * (e / q), 1e-5f);
        EXPECT_NEAR(s.offsets[j + 1].y(), 0.5f + 0.2236068f * (c / q) + 0.4472136f * (e / q), 1e-5f);
        // The ring's rim lies half the angular size (5°) from the sun.
        EXPECT_NEAR(std::acos(dot(dir, Direction(1.0f, 0.0f, 0.0f))), 5.0f * 0.017453292f, 1e-4f);
    }
}

// A disk of no size, one below the float resolution of π/2 - a·π/360, a negative one and one of
// unknown size all shrink to the sun's own direction; the tangent never turns the rings below
// the horizon. A vertical sun gets a frame of its own and a disk around the zenith.
TEST(SunDiskSamples, DegenerateDisksAndAVerticalSun) {
    const Direction d(0.3f, -0.4f, 0.8660254f);
    for (const float a : {0.0f, 1e-8f, 5e-6f, -3.0f, NAN}) {
        SCOPED_TRACE(a);
        const Samples s = sun_samples(3, a, d);
        for (std::int32_t i = 1; i < s.count; ++i) {
            const Direction expected = unit(d);
            EXPECT_NEAR(s.directions[i].x(), expected.x(), 1e-6f) << i;
            EXPECT_NEAR(s.directions[i].y(), expected.y(), 1e-6f) << i;
            EXPECT_NEAR(s.directions[i].z(), expected.z(), 1e-6f) << i;
        }
    }
    const Samples up = sun_samples(2, 4.0f, Direction(0.0f, 0.0f, 1.0f));
    ASSERT_EQ(up.count, 19);
    for (std::int32_t i = 1; i < up.count; ++i) {
        EXPECT_TRUE(std::isfinite(up.directions[i].x()) && std::isfinite(up.directions[i].y())) << i;
        EXPECT_LE(std::acos(std::fmin(1.0f, up.directions[i].z())), 2.0f * 0.017453292f + 1e-4f) << i;
        EXPECT_GT(std::fabs(up.directions[i].x()) + std::fabs(up.directions[i].y()), 0.0f) << i;
    }
}

TEST(SunDiskSamples, RepeatedSetsAreBitIdentical) {
    const Samples a = sun_samples(17, 0.53f, Direction(0.2f, 0.5f, 0.7f));
    const Samples b = sun_samples(17, 0.53f, Direction(0.2f, 0.5f, 0.7f));
    ASSERT_EQ(a.count, b.count);
    for (std::int32_t i = 0; i < a.count; ++i) {
        EXPECT_TRUE(same_direction_bits(a.directions[i], b.directions[i])) << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a.offsets[i]), std::bit_cast<std::uint64_t>(b.offsets[i])) << i;
    }
}

lighting::AmbientSet ambient(int subdivisions, std::vector<Direction>& d, std::vector<Offset>& o) {
    const std::size_t capacity = (std::size_t{10} << (2 * (subdivisions < 0 ? 0 : subdivisions))) + 2;
    d.assign(capacity, Direction(-7.0f, -7.0f, -7.0f));
    o.assign(capacity, Offset(-7.0f, -7.0f));
    return lighting::ambient_directions(subdivisions, d, o);
}

TEST(AmbientDirections, KeptAndTotalCountsPerSubdivision) {
    const struct {
        int s;
        std::int32_t kept, total;
    } cases[] = {{-3, 7, 12}, {0, 7, 12}, {1, 23, 42}, {2, 94, 162}, {3, 371, 642}, {4, 1477, 2562}, {5, 5902, 10242}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        std::vector<Direction> d;
        std::vector<Offset> o;
        const lighting::AmbientSet set = ambient(c.s, d, o);
        EXPECT_EQ(set.kept, c.kept);
        EXPECT_EQ(set.vertices, c.total);
        EXPECT_EQ(lighting::icosphere_directions(c.s).size(), static_cast<std::size_t>(c.total));
        for (std::int32_t i = 0; i < set.kept; ++i) {
            ASSERT_GT(d[i].z(), -0.15f);
            ASSERT_FALSE(d[i].x() == 0.0f && d[i].y() == 0.0f);
            ASSERT_NEAR(dot(d[i], d[i]), 1.0f, 1e-5f);
            ASSERT_EQ(o[i].x(), 0.5f);
            ASSERT_EQ(o[i].y(), 0.5f);
        }
    }
}

TEST(AmbientDirections, NoSubdivisionKeepsTheUpperBaseVerticesInOrder) {
    std::vector<Direction> d;
    std::vector<Offset> o;
    ambient(0, d, o);
    const std::vector<Direction> base = lighting::icosphere_directions(0);
    const int kept[] = {0, 1, 2, 5, 8, 9, 11};
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(same_direction_bits(d[i], base[kept[i]])) << i;
    // From two subdivisions on the zenith is a vertex, and is left out.
    const std::vector<Direction> s2 = lighting::icosphere_directions(2);
    int zenith = 0;
    for (const Direction& v : s2) zenith += v.x() == 0.0f && v.y() == 0.0f && v.z() == 1.0f;
    EXPECT_EQ(zenith, 1);
}

}  // namespace
