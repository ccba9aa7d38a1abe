// The flow simulation object: the host's grids as buffers, the working heights that the
// paths follow, and the per-batch visit counts.
#pragma once

#include "flow/flow_cell.hpp"
#include "flow/flow_parameters.hpp"
#include "runtime/simulation_base.hpp"

#include <orvo/common.h>

#include <sycl/sycl.hpp>

#include <cstdint>

namespace flow {

class Flow : public SimulationBase {
public:
    // Wraps the three host grids (width x height each; a null seed mask becomes a one-cell
    // marker) and makes the two internal grids; runs no kernel. `file_copy` is the callbacks
    // copy of the export's source file.
    Flow(sycl::queue* queue, const Parameters* params, float* heights, float* flow_map, float* seed_mask,
         const HostCallbacks* callbacks, HostCallbacks& file_copy);

    // Copies the heights into `filled` and fills its pits, then traces the seeds in batches,
    // folding the visits of each batch into the flow map and raising `filled` where they went.
    void process();

    // Fills the pits of `filled` in place; false when the host asked to stop between its passes
    // (`cancelled` is then set).
    bool fill_pits();

    // Traces `count` seeds from `first` on over `heights`, each path at most max(steps, 2) - 1
    // moves long, adding one to `visits` in every cell it passes. Paths of up to
    // moves_per_kernel moves take one kernel, submitted without waiting; longer ones go on over
    // kernels of at most moves_per_kernel moves per path (the same bits), and between these
    // the host is asked whether to stop (progress.poll). False when it asked: the batch is
    // left unfinished and `cancelled` is set.
    static constexpr std::uint32_t moves_per_kernel = 1024;
    bool flow(sycl::buffer<sycl::float2, 1>& seeds, std::uint32_t first, std::uint32_t count, std::uint32_t steps,
              sycl::buffer<float, 2>& heights, sycl::buffer<float, 2>& visits,
              sycl::buffer<sycl::float2, 1>& directions);

    // Zeroes the flow map and the visits.
    void clear_maps();

    // Folds the visits into the flow map, raises `filled` by them, and clears them.
    void accumulate(const BatchStep& step);

    sycl::queue& queue;  // the export's queue (no copy)
    sycl::range<2> range;
    Parameters params;
    // Destroyed in reverse order; the host-backed ones write their content back.
    sycl::buffer<float, 2> heights;
    sycl::buffer<float, 2> filled;
    sycl::buffer<float, 2> flow_map;
    sycl::buffer<float, 2> visits;
    sycl::buffer<float, 2> seed_mask;
};

}  // namespace flow
