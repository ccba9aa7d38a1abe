// The cellular rendition's object: the cell grid over the footprint with its per-cell arrays,
// and render<G>, which runs the cell, column, dilation and surface kernels.
#pragma once

#include "filters/cellular_cell.hpp"
#include "filters/cellular_plan.hpp"
#include "runtime/simulation_base.hpp"
#include "runtime/usm_ptr.hpp"

#include <orvo/common.h>

#include <sycl/sycl.hpp>

#include <optional>

class Cellular3D : public SimulationBase {
public:
    using Parameters = ::Cellular3DParameters;

    // Copies the record (whose scale the export has already chosen) and allocates the three
    // uninitialised per-cell arrays. `file_copy` is the callbacks copy of the export's file.
    Cellular3D(QueueHandle queue, const Parameters* parameters, const HostCallbacks* callbacks, HostCallbacks& file_copy);

    // Renders the host grids (width x height each; `mask` may be null) with the random stream of
    // generator G (0: linear congruential, 1: xorshift); returns when the results stand in them.
    template <int G>
    void render(float* heights, float* values, const float* mask);

    Parameters params;
    cellular::CellGrid grid;
    // Released in reverse: values, weights, features.
    std::optional<usm_ptr<cellular::Point, 1>> features;
    std::optional<usm_ptr<float, 1>> weights;
    std::optional<usm_ptr<float, 1>> values;
};

extern template void Cellular3D::render<0>(float*, float*, const float*);
extern template void Cellular3D::render<1>(float*, float*, const float*);
