// One weathering iteration's kernels on a level, run by the stencil launcher: one work item per
// row on the host processor, whose rows run as loops the compiler vectorises, one per cell
// elsewhere. Both compute the same bits.
#pragma once

#include "runtime/stencil_launcher.hpp"
#include "thermal/thermal_cell.hpp"
#include "thermal/thermal_level.hpp"

#include <sycl/sycl.hpp>

namespace thermal {

// The values the kernels of one iteration copy, besides the level's own grids.
struct IterationValues {
    Weathering w;
    float talus_drop;
    float transit_loss;
    bool weathering_mask_on;
    bool loss_mask_on;
    index_t rows;
    index_t columns;
};

// What the kernels of one iteration read besides the level's own grids.
struct IterationInputs {
    IterationValues values;
    // Scratch grids of the level's size: the slope of ordinary iterations, the drift of window ones.
    sycl::buffer<float, 2>& slope;
    sycl::buffer<float, 2>& drift_x;
    sycl::buffer<float, 2>& drift_y;
};

// Submits kernels 1 to 3 (ordinary) or 4 to 6 (window) of one iteration.
void submit_iteration(sycl::queue& queue, const StencilLauncher& launch, LaplacianLevel& level,
                      const IterationInputs& in, bool window);

}  // namespace thermal
