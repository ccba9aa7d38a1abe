// The batch loop of a debris call, the placement and the two particle simulations.
#include "debris/debris_simulation.hpp"
#include "debris/particle_step.hpp"
#include "runtime/float_maximum.hpp"
#include "runtime/stencil_launcher.hpp"

namespace debris {

// Only debris and mask are cleared. heights is read, and tracks keeps its contents except where
// particles store into it.
void Debris::run() {
    queue->submit([&](sycl::handler& cgh) {
        sycl::accessor d(debris, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor m(mask, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(grid_range, [=](sycl::item<2> item) {
            d[item] = 0.0f;
            m[item] = 0.0f;
        });
    });

    // Each batch seed depends only on the record's seed and the batch's position in the run.
    SeedChain chain(params.seed);
    // 2500 particles run as batches of 1024, 1024 and 452. A count of 0 runs no batch, which
    // leaves debris cleared and the mask all zero.
    for_each_batch(params.particle_count, [&](std::uint32_t n) {
        place_particles(n, chain.next());
        // The next batch's placement overwrites the same batch buffers. The buffers' read and
        // write dependencies queue it after this batch's rendering has read them.
        simulation_async(n);
        render(n);
    });

    queue->submit([&](sycl::handler& cgh) {
        sycl::accessor d(debris, cgh, sycl::read_only);
        sycl::accessor m(mask, cgh, sycl::write_only, sycl::no_init);
        // A cell gets mask 1 only where debris is positive; zero, negative or NaN debris gives 0.
        cgh.parallel_for(grid_range, [=](sycl::item<2> item) { m[item] = 0.0f < d[item] ? 1.0f : 0.0f; });
    });
}

void Debris::place_particles(std::uint32_t count, std::uint32_t seed) {
    queue->submit([&](sycl::handler& cgh) {
        sycl::accessor ctx(context_buffer, cgh, sycl::read_only);
        sycl::accessor pos(pos_particles, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor sim(sim_particles, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor ren(ren_particles, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(sycl::range<1>(count), [=](sycl::id<1> i) {
            // Each slot's particle comes from its slot index and the batch seed.
            const Placed placed = place_particle(ctx[0].params, static_cast<std::uint32_t>(i[0]), seed);
            pos[i] = placed.pos;
            sim[i] = placed.sim;
            ren[i] = placed.ren;
        });
    });
}

namespace {
// The track store of the kernels: a relaxed atomic store, the last one winning in no defined order.
struct TrackStore {
    float* tracks;
    // Several particles may store to one cell in the same launch; the relaxed atomic keeps each
    // store whole.
    void operator()(std::size_t cell, float value) const { device_atomic::store_relaxed(tracks[cell], value); }
};
}  // namespace

// cell_size is one grid cell in world units, for example 100 / 512 ≈ 0.195.
void Debris::simulation_async(std::uint32_t count) {
    const float cell_size = params.world_size / static_cast<float>(params.grid_size);
    queue->submit([&](sycl::handler& cgh) {
        sycl::accessor ctx(context_buffer, cgh, sycl::read_only);
        sycl::accessor sim(sim_particles, cgh, sycl::read_write);
        sycl::accessor pos(pos_particles, cgh, sycl::read_write);
        sycl::accessor h(heights, cgh, sycl::read_only);
        // write_only without no_init keeps the existing tracks, so cells that no particle visits
        // keep their earlier values.
        sycl::accessor t(tracks, cgh, sycl::write_only);
        cgh.parallel_for(sycl::range<1>(count), [=](sycl::id<1> i) {
            const GlobalContext c = ctx[0];
            ParticlePos p = pos[i];
            ParticleSim s = sim[i];
            simulate_particle(c, cell_size, stencil::cells_of(h), TrackStore{stencil::cells_of(t)}, p, s);
            pos[i] = p;
            sim[i] = s;
        });
    });
}

void Debris::simulation_sync(std::uint32_t count) {
    const float friction = params.friction;
    const float cell_size = params.world_size / static_cast<float>(params.grid_size);
    // Each pass is split into two launches. The velocity launch only reads positions, so every
    // particle's velocity in a pass is based on positions from before any of that pass's moves.
    for (int pass = 0; pass < lockstep_passes; ++pass) {
        queue->submit([&](sycl::handler& cgh) {
            sycl::accessor ctx(context_buffer, cgh, sycl::read_only);
            sycl::accessor pos(pos_particles, cgh, sycl::read_only);
            sycl::accessor sim(sim_particles, cgh, sycl::read_write);
            sycl::accessor h(heights, cgh, sycl::read_only);
            sycl::accessor t(tracks, cgh, sycl::write_only);
            cgh.parallel_for(sycl::range<1>(count), [=](sycl::id<1> i) {
                ParticleSim s = sim[i];
                lockstep_velocity(ctx[0], friction, stencil::cells_of(h), TrackStore{stencil::cells_of(t)}, pos[i], s);
                sim[i] = s;
            });
        });
        // This second launch is queued after the velocity launch, because both use sim_particles.
        queue->submit([&](sycl::handler& cgh) {
            sycl::accessor ctx(context_buffer, cgh, sycl::read_only);
            sycl::accessor pos(pos_particles, cgh, sycl::read_write);
            sycl::accessor sim(sim_particles, cgh, sycl::read_write);
            cgh.parallel_for(sycl::range<1>(count), [=](sycl::id<1> i) {
                ParticlePos p = pos[i];
                ParticleSim s = sim[i];
                lockstep_move(ctx[0], cell_size, p, s);
                pos[i] = p;
                sim[i] = s;
            });
        });
    }
}

}  // namespace debris
