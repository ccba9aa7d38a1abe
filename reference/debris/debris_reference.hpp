// Debris scattering as plain OpenMP loops over the same per-particle and per-pixel functions as
// the kernels: the tests' and benchmarks' yardstick. heights and mask come out bit for bit as the
// export's; debris and tracks may differ where several writers meet one cell.
#pragma once

#include "debris/debris_parameters.hpp"
#include "debris/particle_render.hpp"
#include "debris/particle_step.hpp"
#include "debris/particles.hpp"
#include "debris/sharp_rock.hpp"
#include "debris/warp_noise.hpp"
#include "runtime/prefix_work.hpp"

#include <atomic>
#include <cstdint>
#include <vector>

namespace debris::reference {

// scatter writes debris and mask over their whole size and writes tracks only through atomic
// stores.
struct Grids {
    std::vector<float> heights, debris, mask, tracks;
};

// A warp table of the given seed, row after row.
inline std::vector<float> warp_table(std::uint32_t seed) {
    // Cell c of the table is row c / warp_columns and column c % warp_columns; with 4 columns, c =
    // 9 is row 2, column 1.
    std::vector<float> table(warp_rows * warp_columns);
    const float columns = static_cast<float>(warp_columns);
#pragma omp parallel for
    for (std::int64_t c = 0; c < static_cast<std::int64_t>(table.size()); ++c) {
        const auto row = static_cast<std::uint32_t>(c / warp_columns);
        const auto column = static_cast<std::uint32_t>(c % warp_columns);
        table[static_cast<std::size_t>(c)] = warp_noise_cell(row, column, seed, columns);
    }
    return table;
}

// Scatters the record's particles over `g` in place (the record must pass debris::accepts).
inline void scatter(Grids& g, const Parameters& p) {
    const GlobalContext ctx = GlobalContext::of(p);
    const std::uint64_t n = p.grid_size;
    const float cell_size = p.world_size / static_cast<float>(p.grid_size);
    const float scale = height_scale_of(p);
    const std::vector<float> table_a = warp_table(table_seed_a(p.seed));
    const std::vector<float> table_b = warp_table(table_seed_b(p.seed));
    // Debris is cleared once for the whole run, so a cell that no batch stamps stays 0 and gets
    // mask 0 at the end.
    std::fill(g.debris.begin(), g.debris.end(), 0.0f);

    // These buffers are reused by every batch, each indexing them from 0 up to its own count.
    std::vector<ParticlePos> pos(batch_size);
    std::vector<ParticleSim> sim(batch_size);
    std::vector<ParticleRen> ren(batch_size);
    std::vector<std::uint32_t> counts(batch_size);
    std::vector<prefix_work::sum_t> sums(batch_size);
    std::vector<SharpRock> rocks_a(batch_size), rocks_b(batch_size);
    float* heights = g.heights.data();
    float* debris = g.debris.data();
    float* tracks = g.tracks.data();
    // The stores are relaxed atomics so that particles meeting in one cell do not race; the value
    // kept is whichever store lands last.
    const auto store_track = [tracks](std::size_t cell, float value) {
        std::atomic_ref<float>(tracks[cell]).store(value, std::memory_order_relaxed);
    };

    SeedChain chain(p.seed);
    for_each_batch(p.particle_count, [&](std::uint32_t batch) {
        const auto count = static_cast<std::int64_t>(batch);
        // The chain advances once per batch on this thread, so each batch's seed depends only on
        // its order, not on the thread schedule.
        const std::uint32_t seed = chain.next();
#pragma omp parallel for
        for (std::int64_t i = 0; i < count; ++i) {
            const Placed placed = place_particle(p, static_cast<std::uint32_t>(i), seed);
            pos[i] = placed.pos;
            sim[i] = placed.sim;
            ren[i] = placed.ren;
        }
#pragma omp parallel for
        // Every particle of the batch finishes simulating before any footprint is stamped, so the
        // walks see heights as earlier batches left them.
        for (std::int64_t i = 0; i < count; ++i) simulate_particle(ctx, cell_size, heights, store_track, pos[i], sim[i]);
#pragma omp parallel for
        for (std::int64_t i = 0; i < count; ++i) {
            set_footprint(ctx, pos[i], ren[i]);
            counts[i] = ren[i].pixel_count;
        }
        // The counts become running totals: counts 3, 0, 2 give sums 3, 3, 5 and a total of 5
        // pixels.
        const prefix_work::sum_t total = prefix_work::inclusive_sums(counts.data(), static_cast<std::size_t>(count), sums.data());
#pragma omp parallel for
        for (std::int64_t i = 0; i < count; ++i) {
            // The rock base is read from heights before this batch's stamps change them.
            set_rock_base(ctx, scale, heights, ren[i]);
            init_rock_pair(ren[i].random_id, rocks_a[i], rocks_b[i]);
        }
#pragma omp parallel for
        // One item per pixel rather than per particle, so a large footprint is spread over many
        // threads; rock_pixel resolves each item against the sums.
        for (std::int64_t item = 0; item < static_cast<std::int64_t>(total); ++item) {
            const RockPixel q = rock_pixel(sums.data(), ren.data(), 0, static_cast<std::size_t>(count), 0,
                                           static_cast<std::uint64_t>(item), scale);
            stamp_sharp_pixel(q, ren[q.particle], rocks_a[q.particle], rocks_b[q.particle],
                              StampTargets{table_a.data(), table_b.data(), warp_columns, heights, debris, n});
        }
    });
#pragma omp parallel for
    // The mask is 1 only where debris is strictly positive; zero or negative debris gives 0.
    for (std::int64_t c = 0; c < static_cast<std::int64_t>(g.mask.size()); ++c)
        g.mask[c] = 0.0f < g.debris[c] ? 1.0f : 0.0f;
}

}  // namespace debris::reference
