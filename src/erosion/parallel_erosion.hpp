// The particle erosion object: the base level over the host's grids, the shuffled direction
// table, and the driver that erodes the pyramid from the coarsest level to the base.
#pragma once

#include "erosion/erosion_level.hpp"
#include "erosion/erosion_parameters.hpp"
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
    static sycl::buffer<sycl::float2, 1> create_random_directions(unsigned count, int seed, sycl::queue q);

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
