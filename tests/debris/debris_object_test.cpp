// The debris object run step by step on a host-processor queue: the work sizing of a range of
// particles, the lockstep simulation and the rounded rocks, which the export does not call.
#include "debris_record.hpp"

#include "debris/debris_simulation.hpp"
#include "debris/particle_step.hpp"
#include "runtime/host_callbacks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct ObjectGrids {
    std::uint32_t n;
    std::vector<float> heights, debris, mask, tracks;

    ObjectGrids(std::uint32_t n_, float ground)
        : n(n_), heights(std::size_t{n_} * n_, ground), debris(heights.size(), 0.0f), mask(heights.size(), 0.0f),
          tracks(heights.size(), 7.0f) {}
};

debris::Parameters object_record(std::uint32_t n, std::uint32_t count) {
    debris::Parameters p = debris_record(n, count, 3.0f, 7.0f);
    p.seed = 5;
    return p;
}

class DebrisObject : public ::testing::Test {
protected:
    sycl::queue q{sycl::property_list{sycl::property::queue::in_order{}}};
};

// Work items of particles first to first + n - 1 and of those before them, from the running sums
// (resting particles, with no items, included); sums beyond 32 bits neither wrap nor shorten.
TEST_F(DebrisObject, WorkAmountOfARangeOfParticles) {
    ObjectGrids g(8, 0.0f);
    const debris::Parameters p = object_record(8, 0);
    HostCallbacks file_copy = default_host_callbacks();
    debris::Debris object(&q, g.heights.data(), g.debris.data(), g.mask.data(), g.tracks.data(), &p, nullptr,
                          file_copy);
    const std::vector<prefix_work::sum_t> sums{4, 4, 13, 20, 20, 21, 0x1'0000'0005ull, 0x1'0000'0009ull};
    {
        sycl::host_accessor<prefix_work::sum_t, 1, sycl::access_mode::write> a(object.pixel_prefix);
        std::copy(sums.begin(), sums.end(), &a[0]);
    }
    struct Case {
        std::uint32_t n, first;
        prefix_work::sum_t count, offset;
    };
    const Case cases[] = {
        {1, 0, 4, 0},   {8, 0, 0x1'0000'0009ull, 0}, {1, 1, 0, 4},    {2, 1, 9, 4},
        {3, 2, 16, 4},  {1, 4, 0, 20},               {2, 6, 4 + 0xFFFF'FFF0ull, 21},
        {1, 7, 4, 0x1'0000'0005ull},
    };
    for (const Case& c : cases) {
        const debris::WorkAmount w = object.calculate_work_amount(c.n, c.first);
        EXPECT_EQ(w.count, c.count) << c.n << " from " << c.first;
        EXPECT_EQ(w.offset, c.offset) << c.n << " from " << c.first;
    }
}

// On flat ground the lockstep passes leave every particle at rest where it was placed and active,
// writing speed 0 into its cell.
TEST_F(DebrisObject, LockstepParticlesRestOnFlatGround) {
    const std::uint32_t n = 32, count = 50;
    ObjectGrids g(n, 2.0f);
    const debris::Parameters p = object_record(n, count);
    HostCallbacks file_copy = default_host_callbacks();
    std::vector<float> expected_tracks = g.tracks;
    const debris::GlobalContext ctx = debris::GlobalContext::of(p);
    {
        debris::Debris object(&q, g.heights.data(), g.debris.data(), g.mask.data(), g.tracks.data(), &p, nullptr,
                              file_copy);
        object.place_particles(count, 99);
        object.simulation_sync(count);
        sycl::host_accessor<debris::ParticlePos, 1, sycl::access_mode::read> pos(object.pos_particles);
        sycl::host_accessor<debris::ParticleSim, 1, sycl::access_mode::read> sim(object.sim_particles);
        for (std::uint32_t i = 0; i < count; ++i) {
            const debris::Placed placed = debris::place_particle(p, i, 99);
            EXPECT_EQ(pos[i].x(), placed.pos.x()) << i;
            EXPECT_EQ(pos[i].y(), placed.pos.y()) << i;
            EXPECT_TRUE(sim[i].active) << i;
            EXPECT_EQ(sim[i].velocity.x(), 0.0f) << i;
            expected_tracks[debris::track_cell(ctx, placed.pos.x(), placed.pos.y())] = 0.0f;
        }
    }
    EXPECT_EQ(g.tracks, expected_tracks);
}

// The cells of each particle's band of work items: side = trunc(w) + 1 columns from X - half, and
// as many rows from Y - half as its items fill.
std::vector<std::vector<bool>> bands(const debris::Debris& object, std::uint32_t n, std::uint32_t first,
                                     std::uint32_t count) {
    auto& ren_buffer = const_cast<sycl::buffer<debris::ParticleRen, 1>&>(object.ren_particles);
    sycl::host_accessor<debris::ParticleRen, 1, sycl::access_mode::read> ren(ren_buffer);
    std::vector<std::vector<bool>> out;
    for (std::uint32_t k = first; k < first + count; ++k) {
        std::vector<bool> band(std::size_t{n} * n, false);
        const std::uint32_t side = static_cast<std::uint32_t>(ren[k].pixel_size) + 1;
        const float half = static_cast<float>(side >> 1);
        for (std::uint32_t j = 0; j < ren[k].pixel_count; ++j) {
            const float px = ren[k].pixel_pos.x() - half + static_cast<float>(j % side);
            const float py = ren[k].pixel_pos.y() - half + static_cast<float>(j / side);
            if (px >= 0.0f && py >= 0.0f && px < static_cast<float>(n) && py < static_cast<float>(n))
                band[static_cast<std::size_t>(py) * n + static_cast<std::size_t>(px)] = true;
        }
        out.push_back(std::move(band));
    }
    return out;
}

// Rounded and sharp rocks of the same batch on flat ground: each stamping changes cells only in the
// bands of the particles it was given, and every one of those particles raises some cell of its
// band; a range from first > 0 leaves the particles before it and after it out.
TEST_F(DebrisObject, RoundedRocksCoverTheItemsOfSharpOnes) {
    const std::uint32_t n = 64, count = 9;
    const debris::Parameters p = object_record(n, count);
    struct Case {
        bool rounded;
        std::uint32_t first, n;
    };
    for (const Case c : {Case{false, 0, count}, Case{true, 0, count}, Case{true, 3, 4}}) {
        SCOPED_TRACE(testing::Message() << c.rounded << " " << c.first << " " << c.n);
        ObjectGrids g(n, 0.0f);
        HostCallbacks file_copy = default_host_callbacks();
        std::vector<std::vector<bool>> particle_bands;
        {
            debris::Debris object(&q, g.heights.data(), g.debris.data(), g.mask.data(), g.tracks.data(), &p, nullptr,
                                  file_copy);
            object.place_particles(count, 1234);
            object.simulation_async(count);
            object.prepare_rocks(count);
            if (c.rounded) {
                object.render_rounded(object.noise_a, object.noise_b, c.n, c.first);
            } else {
                object.render_sharp(object.noise_a, object.noise_b, c.n, c.first);
            }
            particle_bands = bands(object, n, c.first, c.n);
        }
        std::vector<int> raised(c.n, 0);
        for (std::size_t cell = 0; cell < g.heights.size(); ++cell) {
            if (g.heights[cell] == 0.0f) {
                EXPECT_EQ(g.debris[cell], 0.0f) << cell;
                continue;
            }
            bool inside = false;
            for (std::uint32_t k = 0; k < c.n; ++k)
                if (particle_bands[k][cell]) {
                    inside = true;
                    ++raised[k];
                }
            EXPECT_TRUE(inside) << cell;
            EXPECT_GT(g.heights[cell], 0.0f) << cell;
        }
        for (std::uint32_t k = 0; k < c.n; ++k) EXPECT_GT(raised[k], 0) << k;
    }
}

}  // namespace
