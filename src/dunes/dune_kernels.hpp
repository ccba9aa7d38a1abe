// The kernels of a dune time step and of the closing output map, submitted on device arrays
// without waiting. Each is one parallel_for over the grid (or over the particles) on the
// per-cell functions of dune_cell.hpp.
#pragma once

#include "dunes/dune_parameters.hpp"

#include <sycl/sycl.hpp>

namespace arrakis {

// The device arrays one run works on: the level's grids and the step's temporaries.
struct StepGrids {
    float* height;          // ground plus sand
    float* sand;
    const float* bedrock;
    float* delta;           // the transfer of one pass, zero between passes
    float* output;
    float* blur_scratch;
    float* exposure;
    float* blurred_height;
    float* wind_x;
    float* wind_y;
};

namespace kernels {

// height box-blurred with radius 12 twice along the rows, then twice along the columns.
void blur_height(sycl::queue& q, const StepGrids& g, const StepValues& v);
// The transport direction of every cell from the blurred surface.
void directions(sycl::queue& q, const StepGrids& g, const StepValues& v);
// Every cell's exposure, walking the directions of the same step.
void exposure(sycl::queue& q, const StepGrids& g, const StepValues& v);
void saltation(sycl::queue& q, const StepGrids& g, const StepValues& v, std::int32_t step);
void layer_update(sycl::queue& q, const StepGrids& g, const StepValues& v);
void avalanche(sycl::queue& q, const StepGrids& g, const StepValues& v, float threshold, bool halve);
// The streak map: one particle per 256 cells into the cleared output.
void output_map(sycl::queue& q, const StepGrids& g, const StepValues& v);

// One whole time step: 4 blur passes and 24 kernels.
void time_step(sycl::queue& q, const StepGrids& g, const StepValues& v, std::int32_t step);

}  // namespace kernels
}  // namespace arrakis
