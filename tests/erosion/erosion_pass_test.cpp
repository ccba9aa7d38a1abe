// The particle kernels and the level loop run on a queue of the host processor: the flow
// step's index space and survivor list, the particle slots of a level and what the level loop
// leaves in the object's fields and the level's mask grids.
#include "erosion/erosion_schedule.hpp"
#include "erosion/flow_walk.hpp"
#include "erosion/parallel_erosion.hpp"
#include "erosion/spawn.hpp"
#include "runtime/host_callbacks.hpp"

#include "erosion_record.hpp"

#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using parallel_erosion::ParallelErosion;
using parallel_erosion::Parameters;
using parallel_erosion::Particle;

struct Host {
    int w, h;
    std::vector<float> heights, flow, deposition, erosion;
    Host(int w_, int h_, float (*f)(int, int)) : w(w_), h(h_), flow(std::size_t(w_) * h_), deposition(flow.size()), erosion(flow.size()) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) heights.push_back(f(x, y));
    }
    // The grid read like an accessor, for the host walk.
    sycl::range<2> get_range() const { return {std::size_t(h), std::size_t(w)}; }
    float operator[](sycl::id<2> i) const { return heights[i[0] * w + i[1]]; }
};

// One level (feature length 2), one iteration, seed 99.
Parameters record(int w, int h) { return erosion_test::erosion_record(w, h, 2.0f, 1.0f, 99u); }

struct ErosionPass : ::testing::Test {
    sycl::queue q{sycl::property_list{sycl::property::queue::in_order{}}};
    HostCallbacks file_copy = default_host_callbacks();

    std::unique_ptr<ParallelErosion> object(Host& g, const Parameters& p, float* layer = nullptr) {
        return std::make_unique<ParallelErosion>(&q, &p, g.heights.data(), layer, g.flow.data(), g.deposition.data(),
                                                 g.erosion.data(), nullptr, file_copy);
    }
};

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The fields of two records agree bit for bit (the trail up to its length).
bool same_record(const Particle& a, const Particle& b) {
    bool same = bits(a.position.x()) == bits(b.position.x()) && bits(a.position.y()) == bits(b.position.y()) &&
                a.trail_length == b.trail_length && a.total_steps == b.total_steps && a.climbs == b.climbs &&
                a.stuck == b.stuck && a.finished == b.finished && bits(a.last_height) == bits(b.last_height) &&
                bits(a.previous_height) == bits(b.previous_height) && bits(a.sediment) == bits(b.sediment) &&
                a.direction_index == b.direction_index;
    for (std::uint32_t i = 0; same && i < a.trail_length && i < 12; ++i)
        same = bits(a.trail_position[i].x()) == bits(b.trail_position[i].x()) &&
               bits(a.trail_position[i].y()) == bits(b.trail_position[i].y()) &&
               bits(a.trail_height[i]) == bits(b.trail_height[i]) && bits(a.trail_rise[i]) == bits(b.trail_rise[i]);
    return same;
}

// Five listed particles run in eight work items: items 5 to 7 leave their (listed) particles
// as they were. The survivors are the listed particles that walk on, in any order.
TEST_F(ErosionPass, FlowStepRunsTheListedCountOnly) {
    Host g(40, 12, [](int x, int) { return -static_cast<float>(x); });
    const Parameters p = record(40, 12);
    auto e = object(g, p);
    const float starts[8][2] = {{2.5f, 6.0f}, {0.2f, 6.0f}, {33.0f, 6.0f}, {3.5f, 4.0f},
                                {4.5f, 6.0f}, {2.5f, 6.0f}, {3.5f, 5.0f}, {4.5f, 7.0f}};
    std::vector<Particle> records(8);
    for (unsigned i = 0; i < 8; ++i) {
        records[i] = parallel_erosion::spawned_particle(p.seed, i, 40, 12);
        records[i].position = sycl::float2(starts[i][0], starts[i][1]);
    }
    std::vector<unsigned> listed{4, 0, 2, 1, 3, 5, 6, 7};
    sycl::buffer<Particle, 1> particles(records.data(), sycl::range<1>(8));
    particles.set_final_data(nullptr);
    sycl::buffer<unsigned, 1> indices(listed.data(), sycl::range<1>(8));
    sycl::buffer<unsigned, 1> survivors{sycl::range<1>(8)};
    sycl::buffer<unsigned, 1> survivor_count{sycl::range<1>(1)};
    { sycl::host_accessor c(survivor_count, sycl::write_only); c[0] = 0; }
    e->flow(particles, indices, survivors, survivor_count, sycl::range<1>(5), e->base_level.heights,
            e->base_level.flow_map);

    // The same walks on the host, with the object's direction table.
    std::vector<sycl::float2> table(32);
    {
        sycl::host_accessor d(e->directions, sycl::read_only);
        for (int i = 0; i < 32; ++i) table[i] = d[i];
    }
    std::vector<unsigned> expected_survivors;
    float points = 0.0f;
    std::vector<Particle> expected = records;
    for (unsigned s = 0; s < 5; ++s) {
        if (parallel_erosion::walk(expected[s], g, 40, 12, [&](int, int) { points += 1.0f; },
                                   [&](unsigned i) { return table[i]; }))
            expected_survivors.push_back(s);
    }
    sycl::host_accessor after(particles, sycl::read_only);
    for (unsigned s = 0; s < 8; ++s) EXPECT_TRUE(same_record(after[s], expected[s])) << "slot " << s;
    EXPECT_EQ(after[5].trail_length, 0u) << "item 5 did nothing";

    sycl::host_accessor count(survivor_count, sycl::read_only);
    EXPECT_GE(expected_survivors.size(), 2u);
    ASSERT_EQ(count[0], expected_survivors.size());
    sycl::host_accessor list(survivors, sycl::read_only);
    std::vector<unsigned> got;
    for (unsigned i = 0; i < count[0]; ++i) got.push_back(list[i]);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected_survivors);

    sycl::host_accessor visits(e->base_level.flow_map, sycl::read_only);
    float counted = 0.0f;
    for (std::size_t y = 0; y < 12; ++y)
        for (std::size_t x = 0; x < 40; ++x) counted += visits[sycl::id<2>(y, x)];
    EXPECT_EQ(counted, points);
}

// One iteration on a flat level: every particle inside the walk's window records one point where
// it was spawned, so the flow grid counts the level's particle slots one by one. Fewer than 512
// cells give one slot, 1024 cells four, 1024 x 1024 cells 4096. On the coarsest level (k = 0,
// no level offset) the factors are their bases and the curvature scale 1.
TEST_F(ErosionPass, LevelSlotsAndCoarsestFactors) {
    struct Case {
        int w, h, slots;
    };
    for (const Case c : {Case{16, 31, 1}, Case{32, 32, 4}, Case{1024, 1024, 4096}}) {
        SCOPED_TRACE(c.w * c.h);
        ASSERT_EQ(parallel_erosion::batch_size(c.h, c.w), c.slots);
        Host g(c.w, c.h, [](int, int) { return 3.0f; });
        Parameters p = record(c.w, c.h);
        p.cut_strength = 0.7f;
        p.shaping_strength = 0.3f;
        auto e = object(g, p);
        e->level_index = 0;
        e->level_depth = 1.0f;  // one iteration on the coarsest level
        e->level_shift = 100.0f;
        e->erode_level(&e->base_level);
        EXPECT_EQ(e->factor_a, 0.7f);
        EXPECT_EQ(e->factor_b, 0.3f);
        EXPECT_EQ(e->factor_c, 1.0f);

        std::vector<float> expected(g.flow.size(), 0.0f);
        int inside = 0;
        for (int serial = 0; serial < c.slots; ++serial) {
            const Particle s = parallel_erosion::spawned_particle(p.seed, static_cast<std::uint32_t>(serial), c.w, c.h);
            if (!parallel_erosion::inside_window(s.position.x(), s.position.y(), c.w, c.h)) continue;
            ++inside;
            expected[static_cast<std::size_t>(std::floor(s.position.y())) * c.w +
                     static_cast<std::size_t>(std::floor(s.position.x()))] += 1.0f;
        }
        EXPECT_GT(inside, 0);
        sycl::host_accessor visits(e->base_level.flow_map, sycl::read_only);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            differing += visits[sycl::id<2>(i / c.w, i % c.w)] != expected[i];
        EXPECT_EQ(differing, 0u);
    }
}

// With a layer the level loop hands each shaping's spread mask to the next one by exchanging the
// level's two mask grids; without a layer it never touches them. No iteration (a base count of
// 0) still writes the factors and clears the change sums.
TEST_F(ErosionPass, MaskExchangeOnlyWithALayer) {
    Host g(48, 40, [](int x, int y) { return 0.3f * static_cast<float>(x) + std::sin(0.4f * static_cast<float>(y)); });
    std::vector<float> ones(g.heights.size(), 1.0f);
    for (bool layer : {false, true}) {
        for (float iterations : {0.0f, 1.0f, 2.0f}) {
            SCOPED_TRACE(std::to_string(layer) + " layer, iterations " + std::to_string(iterations));
            Parameters p = record(48, 40);
            p.iterations = iterations;
            p.shaping_strength = 0.5f;
            p.cut_strength = 0.2f;
            Host copy = g;
            auto e = object(copy, p, layer ? ones.data() : nullptr);
            e->has_layer = layer;
            e->level_index = 0;
            e->level_depth = 1.0f;
            e->level_shift = 100.0f;
            {
                sycl::host_accessor sums(e->base_level.change_sums, sycl::write_only);
                sums[sycl::id<2>(3, 4)] = 12345;
            }
            const sycl::buffer<float, 2> mask = e->base_level.shape_mask, next = e->base_level.shape_mask_next;
            e->erode_level(&e->base_level);
            const bool exchanged = layer && iterations == 1.0f;
            EXPECT_EQ(e->base_level.shape_mask == next, exchanged);
            EXPECT_EQ(e->base_level.shape_mask == mask, !exchanged);
            EXPECT_EQ(e->factor_b, 0.5f);
            sycl::host_accessor sums(e->base_level.change_sums, sycl::read_only);
            EXPECT_EQ(sums[sycl::id<2>(3, 4)], 0);
        }
    }
}

}  // namespace
