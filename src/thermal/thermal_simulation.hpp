// The thermal weathering simulation object: the base level over the host's grids and the
// driver that weathers the pyramid from the coarsest level to the base.
#pragma once

#include "runtime/simulation_base.hpp"
#include "thermal/thermal_level.hpp"
#include "thermal/thermal_parameters.hpp"

#include <orvo/common.h>

#include <sycl/sycl.hpp>

namespace thermal {

class Thermal : public SimulationBase {
public:
    // Wraps the five host grids (width x height each; a null mask becomes a one-cell marker)
    // and builds the base level, which clears loose and weathered. `file_copy` is the
    // callbacks copy of the export's source file.
    Thermal(sycl::queue* queue, float* heights, float* loose, float* weathered, float* weathering_mask,
            float* loss_mask, const Parameters* parameters, const HostCallbacks* callbacks, HostCallbacks& file_copy);

    // Runs the whole simulation. Afterwards, cancelled or not, the buffers over the host's
    // heights and loose hold the final state (see settle_into_host_grids).
    void run();

private:
    // n iterations (a whole number) on one level; level_index 0 is the coarsest.
    void simulation(float n, LaplacianLevel& level, int level_index, float unused);

    // The iterations exchange heights with next_heights and loose with next_loose by handle,
    // so after an odd number of base iterations the host-bound buffers hold the state before
    // the last one. Copies the current state into them and restores the handles.
    void settle_into_host_grids();

    sycl::queue& queue;  // the export's queue (no copy)
    sycl::range<2> range;
    LaplacianLevel base;
    Parameters parameters;
    // Second handles to the buffers over the host's heights and loose (released before base).
    sycl::buffer<float, 2> host_heights;
    sycl::buffer<float, 2> host_loose;
};

}  // namespace thermal
