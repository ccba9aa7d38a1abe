// The particle erosion object: the base level over the host's grids, the shuffled direction
// table, and the driver that erodes the pyramid from the coarsest level to the base.
#pragma once

#include "erosion/erosion_level.hpp"
#include "erosion/erosion_parameters.hpp"
#include "erosion/particle.hpp"
#include "runtime/simulation_base.hpp"

#include <orvo/common.h>

#include <sycl/sycl.hpp>

#include <cstdint>

namespace parallel_erosion {

class ParallelErosion : public SimulationBase {
public:
    // Wraps the host's grids (width x height each; a null layer becomes the one-cell marker),
    // builds the base level, which clears the three outputs, and the direction table from the
    // record's seed. `file_copy` is the callbacks copy of the export's source file.
    ParallelErosion(sycl::queue* queue, const Parameters* parameters, float* heights, float* layer, float* flow_map,
                    float* deposition_map, float* erosion_map, const HostCallbacks* callbacks,
                    HostCallbacks& file_copy);

    // Runs the whole schedule. True when it reached the end; false when the host cancelled
    // (the grids then hold the state reached, see the driver).
    bool erode();

    // Erodes one level with the current level_index: sets the level's factors and runs its
    // iterations, each ending in a progress step where a cancel is noticed.
    void erode_level(LaplacianLevel* level);

    // `count` unit directions (cos θ, sin θ), θ = (1 / count) x (i x 2π) in single precision,
    // shuffled with the seed (taken as unsigned, 0 included) and uploaded to a new buffer.
    static sycl::buffer<sycl::float2, 1> create_random_directions(unsigned count, int seed, sycl::queue& q);

    // One flow step of the listed particles (the first `count` slots of `indices`): each walks,
    // counts its trail points into `flow_map` and, when it goes on, appends its slot to
    // `survivors` through `survivor_count`. Submitted, not waited for.
    void flow(sycl::buffer<Particle, 1>& particles, sycl::buffer<unsigned, 1>& indices,
              sycl::buffer<unsigned, 1>& survivors, sycl::buffer<unsigned, 1>& survivor_count, sycl::range<1> count,
              sycl::buffer<float, 2>& heights, sycl::buffer<float, 2>& flow_map);

    // Erodes and deposits along the trails of the same particles, then applies each cell's mean
    // change to the heights and the two maps and clears the sums. Submitted, not waited for.
    void render_flow(sycl::buffer<Particle, 1>& particles, sycl::buffer<unsigned, 1>& indices, sycl::range<1> count,
                     sycl::buffer<float, 2>& heights, sycl::buffer<int, 2>& weight_counts,
                     sycl::buffer<std::int64_t, 2>& change_sums, sycl::buffer<float, 2>& erosion_map,
                     sycl::buffer<float, 2>& deposition_map);

    // The apply step of render_flow: each cell's mean change into the heights and the two maps,
    // the sums cleared. Submitted, not waited for.
    void apply_changes(sycl::buffer<float, 2>& heights, sycl::buffer<int, 2>& weight_counts,
                       sycl::buffer<std::int64_t, 2>& change_sums, sycl::buffer<float, 2>& erosion_map,
                       sycl::buffer<float, 2>& deposition_map);

    // Reshapes the heights once: with_mask seeds the mask from the flow grid, spreads it into
    // `shape_mask_next` and scales the change by it. The change is added to `erosion_map`.
    template <bool with_mask>
    void shape(sycl::buffer<float, 2>& heights, sycl::buffer<float, 2>& flow_map, sycl::buffer<float, 2>& shape_delta,
               sycl::buffer<float, 2>& shape_mask, sycl::buffer<float, 2>& shape_mask_next,
               sycl::buffer<float, 2>& erosion_map);

    // Atomic additions of the kernels; both return the previous value.
    template <class Grid>
    static float add_atomic(const Grid& grid, sycl::id<2> cell, float value) {
        return fetch_add(grid[cell], value);
    }
    template <class List>
    static unsigned add_atomic(const List& list, sycl::id<1> index, unsigned value) {
        return fetch_add(list[index], value);
    }

    // A relaxed device-wide atomic addition to a value in global memory.
    template <class T>
    static T fetch_add(T& object, T value) {
        return sycl::atomic_ref<T, sycl::memory_order::relaxed, sycl::memory_scope::device,
                                sycl::access::address_space::global_space>(object)
            .fetch_add(value);
    }

    sycl::range<2> grid_size;
    Parameters params;
    LaplacianLevel base_level;
    sycl::buffer<sycl::float2, 1> directions;

    // Set by erode and erode_level before anything reads them.
    int level_count = 0;
    int level_index = 0;
    float level_depth = 0.0f;
    float level_shift = 0.0f;
    float tan_a = 0.0f, tan_b = 0.0f, tan_c = 0.0f;
    float factor_a = 0.0f, factor_b = 0.0f, factor_c = 0.0f;
    bool has_layer = false;

private:
    // Scales the trail counts of `level`'s flow grid into 0 ... 1 (1000 points or more give 1).
    void scale_flow(LaplacianLevel& level);
};

}  // namespace parallel_erosion
