// The debris object of one call: the host's four grids, the batch buffers of 1024 particles, the
// two warp tables and the record every kernel reads.
#pragma once

#include "debris/debris_parameters.hpp"
#include "debris/particles.hpp"
#include "runtime/prefix_work.hpp"
#include "runtime/simulation_base.hpp"

#include <orvo/common.h>

#include <sycl/sycl.hpp>

#include <cstdint>

namespace debris {

// The items of particles first to first + n - 1 (count) and of the particles before them (offset).
using WorkAmount = prefix_work::Span;

// The export builds it, calls run once and destroys it, which writes the grids back. The other
// operations are public for the tests; the lockstep simulation and the rounded rocks are
// alternatives that run does not call.
class Debris : public SimulationBase {
public:
    // Wraps the host's N x N grids (the host's own memory on a host-processor device), creates the
    // batch buffers and queues the two warp-table fills. `file_copy` is the callbacks copy of the
    // export's source file.
    Debris(QueueHandle queue, float* heights, float* debris, float* mask, float* tracks, const Parameters* parameters,
           const HostCallbacks* callbacks, HostCallbacks& file_copy);

    // Clears debris and mask, places, simulates and renders the particles batch by batch, and
    // derives the mask. Returns after submitting; the destructor and the export's wait finish.
    void run();

    // Fills a warp table from a table seed (queued, not waited for).
    void generate_warpnoise(sycl::buffer<float, 2>& table, std::uint32_t seed);
    // Slots 0 to count - 1 of the batch from the batch seed.
    void place_particles(std::uint32_t count, std::uint32_t seed);
    // Up to 1000 steps of every particle of the batch, in one launch.
    void simulation_async(std::uint32_t count);
    // 2000 lockstep passes of two launches each over the batch.
    void simulation_sync(std::uint32_t count);
    // prepare_rocks, then the sharp stamping of the batch.
    void render(std::uint32_t count);
    // Footprints, the running sums of their items (on the host) and the rocks' bases.
    void prepare_rocks(std::uint32_t count);
    // Read back from the running sums of the batch.
    WorkAmount calculate_work_amount(std::uint32_t n, std::uint32_t first);
    // Stamps particles first to first + n - 1 as faceted rocks.
    void render_sharp(sycl::buffer<float, 2>& table_a, sycl::buffer<float, 2>& table_b, std::uint32_t n,
                      std::uint32_t first);
    // Stamps particles first to first + n - 1 as rounded rocks.
    void render_rounded(sycl::buffer<float, 2>& table_a, sycl::buffer<float, 2>& table_b, std::uint32_t n,
                        std::uint32_t first);

    sycl::queue* queue;
    Parameters params;
    sycl::range<2> grid_range;
    sycl::buffer<float, 2> heights;
    sycl::buffer<float, 2> debris;
    sycl::buffer<float, 2> mask;
    sycl::buffer<float, 2> tracks;
    sycl::buffer<ParticleSim, 1> sim_particles;
    sycl::buffer<ParticlePos, 1> pos_particles;
    sycl::buffer<ParticleRen, 1> ren_particles;
    sycl::buffer<prefix_work::sum_t, 1> pixel_prefix;
    sycl::range<2> noise_range;
    sycl::buffer<float, 2> noise_a;
    sycl::buffer<float, 2> noise_b;
    GlobalContext context;
    sycl::buffer<GlobalContext, 1> context_buffer;
};

}  // namespace debris
