// The arithmetic of debris scattering: seeds, noise, rock shapes, steps and footprints.
#include "debris_record.hpp"

#include "debris/debris_parameters.hpp"
#include "debris/particle_render.hpp"
#include "debris/particle_step.hpp"
#include "debris/rounded_rock.hpp"
#include "debris/sharp_rock.hpp"
#include "debris/warp_noise.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

TEST(DebrisSeeds, TableSeedsAndTheBatchChain) {
    struct Case {
        std::uint32_t seed, a, b;
    };
    for (const Case c : {Case{0, 32, 419}, Case{1, 381, 105}, Case{0xA2351342u, 304, 353}}) {
        EXPECT_EQ(debris::table_seed_a(c.seed), c.a) << c.seed;
        EXPECT_EQ(debris::table_seed_b(c.seed), c.b) << c.seed;
    }
    // Seed 0 starts from 0xA2351342, so both give the same batches.
    for (std::uint32_t seed : {0u, 0xA2351342u}) {
        debris::SeedChain chain(seed);
        const std::uint32_t states[] = {0x0BF73EECu, 0x6973D7D9u, 0x62973DBDu};
        const std::uint32_t seeds[] = {1240250603u, 599768920u, 851542844u};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(chain.next(), seeds[k]) << seed << " batch " << k;
            EXPECT_EQ(chain.state, states[k]) << seed << " batch " << k;
        }
    }
}

// Batches of 1024, the last one shorter; counts within 1024 of 2^32 end as well.
TEST(DebrisSeeds, BatchesOfACount) {
    struct Case {
        std::uint32_t count;
        std::vector<std::uint32_t> first_batches;
        std::uint64_t batches;
        std::uint32_t last;
    };
    const Case cases[] = {
        {0, {}, 0, 0},
        {1024, {1024}, 1, 1024},
        {1025, {1024, 1}, 2, 1},
        {2500, {1024, 1024, 452}, 3, 452},
        {0xFFFFFFFFu, {1024, 1024, 1024}, 4194304, 1023},
        {0xFFFFFC01u, {1024, 1024, 1024}, 4194304, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> first;
        std::uint64_t batches = 0;
        std::uint32_t last = 0;
        debris::for_each_batch(c.count, [&](std::uint32_t n) {
            if (first.size() < 3) first.push_back(n);
            ++batches;
            last = n;
        });
        EXPECT_EQ(first, c.first_batches) << c.count;
        EXPECT_EQ(batches, c.batches) << c.count;
        EXPECT_EQ(last, c.last) << c.count;
    }
}

TEST(DebrisNoise, GradientNoiseVanishesOnTheLatticeAndStaysNearUnitRange) {
    for (float x : {0.0f, 1.0f, -3.0f, 288.0f, 289.0f, 4100.0f})
        for (float y : {0.0f, 5.0f, -17.0f, 1000.0f})
            EXPECT_EQ(debris::gradient_noise(sycl::float2(x, y)), 0.0f) << x << ", " << y;
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < 4000; ++i) {
        const float v = debris::gradient_noise(sycl::float2(0.137f * i, 0.291f * i + 0.5f));
        lo = std::fmin(lo, v);
        hi = std::fmax(hi, v);
    }
    EXPECT_LT(lo, -0.3f);
    EXPECT_GT(hi, 0.3f);
    EXPECT_GE(lo, -1.6f);
    EXPECT_LE(hi, 1.6f);
}

TEST(DebrisNoise, ValueNoiseStaysInUnitRange) {
    for (int i = 0; i < 5000; ++i) {
        const float v = noise::value(sycl::float2(0.173f * i - 300.0f, 0.0371f * i + 100.0f * std::sin(0.01f * i)));
        ASSERT_GE(v, -1.0f) << i;
        ASSERT_LE(v, 1.0f) << i;
    }
}

// Where planes k - 1 and k both reach `level`.
sycl::float2 meet(const debris::SharpRock::Plane& p, const debris::SharpRock::Plane& q, float level) {
    const double det = double(p.a) * q.b - double(p.b) * q.a;
    const double rp = level - p.c, rq = level - q.c;
    return sycl::float2(static_cast<float>((rp * q.b - p.b * rq) / det), static_cast<float>((p.a * rq - rp * q.a) / det));
}

// Flank k is 0 on the edge from corner k to corner k + 1 and 2 at the apex: adjacent flanks meet
// at 0 in a corner near the circle of radius 0.5, and all four reach 2 at one point inside.
TEST(DebrisSharpRock, FlanksRiseFromTheirEdgesToTheApex) {
    for (std::uint32_t seed : {0u, 1u, 77u, 0x7FFFFFFFu, 123456789u}) {
        for (float turn : {0.0f, 0.1f}) {
            SCOPED_TRACE(seed);
            debris::SharpRock rock{};
            rock.init(seed, turn);
            for (int k = 0; k < 4; ++k) {
                const sycl::float2 corner = meet(rock.planes[(k + 3) % 4], rock.planes[k], 0.0f);
                const float r = std::hypot(corner.x() - 0.5f, corner.y() - 0.5f);
                EXPECT_GT(r, 0.4f) << k;
                EXPECT_LT(r, 0.56f) << k;
            }
            const sycl::float2 apex = meet(rock.planes[0], rock.planes[1], 2.0f);
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(rock.planes[k].at(apex.x(), apex.y()), 2.0f, 1e-3f) << k;
            EXPECT_LT(std::hypot(apex.x() - 0.5f, apex.y() - 0.5f), 0.5f);
            // The top cuts the pyramid at 0.3 to 2 over the rock's circle; the height never exceeds 2.
            for (float u = 0.0f; u <= 1.0f; u += 0.125f)
                for (float v = 0.0f; v <= 1.0f; v += 0.125f) EXPECT_LE(rock.height(u, v), 2.0f + 1e-5f);
            EXPECT_GT(rock.height(apex.x(), apex.y()), 0.29f);
            EXPECT_LT(rock.height(-0.5f, -0.5f), 0.0f);
        }
    }
}

debris::Parameters record(std::uint32_t n) {
    debris::Parameters p = debris_record(n, 0, 1.0f, 4.0f);
    p.friction = 0.2f;
    p.restitution = 0.5f;
    return p;
}

// A particle at or beyond the world's border has a footprint clamped to no width: its slope, base
// and height stay finite. A particle of no size has no work items; NaN positions index cell 0.
TEST(DebrisFootprint, ClampedAndDegenerateFootprints) {
    const std::uint32_t n = 16;
    const debris::GlobalContext ctx = debris::GlobalContext::of(record(n));
    std::vector<float> heights(n * n);
    for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<float>(i % 5);
    struct Case {
        const char* name;
        float x, y, size;
        std::uint32_t items;
    };
    const Case cases[] = {
        {"inside", 8.0f, 8.0f, 2.5f, 49},
        {"beyond the right border", 40.0f, 8.0f, 2.5f, 49},
        {"beyond both low borders", -30.0f, -30.0f, 1.0f, 16},
        {"below a pixel", 3.0f, 3.0f, 0.4f, 1},
        {"no size", 3.0f, 3.0f, 0.0f, 0},
        {"NaN position", std::numeric_limits<float>::quiet_NaN(), 2.0f, 2.0f, 49},
        // Flung far out: the pixel position saturates at the ends of 64 bits.
        {"flung far below", -1e25f, -1e25f, 2.0f, 49},
        {"flung far above", 1e25f, 1e25f, 2.0f, 49},
        {"at the float's ends", -3e38f, 3e38f, 2.0f, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const debris::ParticlePos pos(c.x, c.y, 0.0f, c.size);
        debris::ParticleRen ren{};
        ren.start_pos = sycl::float2(-1.0f, -1.0f);
        ren.relative_size = c.size / 4.0f;
        debris::set_footprint(ctx, pos, ren);
        EXPECT_EQ(ren.pixel_count, c.items);
        debris::set_rock_base(ctx, 1.0f, heights.data(), ren);
        if (!std::isnan(c.x)) {
            EXPECT_TRUE(std::isfinite(ren.slope.x()) && std::isfinite(ren.slope.y()));
            EXPECT_GT(ren.slope_length, 0.0f);
            EXPECT_TRUE(std::isfinite(ren.base_height) && std::isfinite(ren.rock_height));
        }
        EXPECT_LT(debris::track_cell(ctx, c.x, c.y), heights.size());
        const sycl::float2 g = debris::sample_landscape(ctx, heights.data(), c.x, c.y, c.size);
        if (!std::isnan(c.x)) {
            EXPECT_TRUE(std::isfinite(g.x()) && std::isfinite(g.y()));
        }
    }
    // A particle that has not moved is not stamped unless resting rocks are rendered.
    debris::Parameters still = record(n);
    still.render_resting = 0;
    debris::ParticleRen ren{};
    ren.start_pos = sycl::float2(5.0f, 6.0f);
    debris::set_footprint(debris::GlobalContext::of(still), debris::ParticlePos(5.0f, 6.0f, 0.0f, 2.0f), ren);
    EXPECT_EQ(ren.pixel_count, 0u);
}

// The two simulations' steps differ in the track factor, the gravity constants and the bounce; a
// particle whose surface velocity is zero never bounces.
TEST(DebrisSteps, TrackFactorAndBounce) {
    const std::uint32_t n = 32;
    debris::Parameters p = record(n);
    std::vector<float> slope(n * n);
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) slope[y * n + x] = 0.3f * static_cast<float>(x);
    float written = -1.0f;
    std::size_t written_cell = 0;
    const auto store = [&](std::size_t cell, float v) {
        written = v;
        written_cell = cell;
    };

    debris::ParticleSim sim{sycl::float2(3.0f, 4.0f), sycl::float3(0.0f, 0.0f, 0.0f), true};
    const debris::ParticlePos pos(10.5f, 20.5f, 0.0f, 1.0f);
    debris::lockstep_velocity(debris::GlobalContext::of(p), p.friction, slope.data(), store, pos, sim);
    EXPECT_FLOAT_EQ(written, 0.05f);
    EXPECT_EQ(written_cell, 20u * n + 10u);

    // Without a surface velocity the restitution plays no part; with one pointing into the
    // rising ground it does.
    for (const sycl::float3 a : {sycl::float3(0.0f, 0.0f, 0.0f), sycl::float3(5.0f, 0.0f, -0.5f)}) {
        sycl::float2 velocity[2];
        for (int k = 0; k < 2; ++k) {
            p.restitution = static_cast<float>(k);
            debris::ParticleSim s{sycl::float2(2.0f, 0.0f), a, true};
            debris::lockstep_velocity(debris::GlobalContext::of(p), p.friction, slope.data(), store, pos, s);
            velocity[k] = s.velocity;
        }
        if (a.x() == 0.0f) {
            EXPECT_EQ(velocity[0].x(), velocity[1].x());
            EXPECT_EQ(velocity[0].y(), velocity[1].y());
        } else {
            EXPECT_NE(velocity[0].x(), velocity[1].x());
        }
    }

    // The one-launch simulation writes speed x 0.001, starting with the speed it was given.
    p.restitution = 0.5f;
    debris::ParticlePos moving = pos;
    debris::ParticleSim s{sycl::float2(3.0f, 4.0f), sycl::float3(0.0f, 0.0f, 0.0f), true};
    std::vector<float> first_values;
    const auto store_first = [&](std::size_t, float v) { first_values.push_back(v); };
    debris::simulate_particle(debris::GlobalContext::of(p), 1.0f, slope.data(), store_first, moving, s);
    ASSERT_FALSE(first_values.empty());
    EXPECT_FLOAT_EQ(first_values[0], 0.005f);
    EXPECT_FALSE(s.active) << "the slope carries the particle out of the world";
    EXPECT_LT(moving.x(), 0.0f);
    EXPECT_EQ(moving.w(), 1.0f);
}

}  // namespace
