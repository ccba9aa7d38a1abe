// One level of the weathering pyramid: its working grids, its detail against the next coarser
// level, and the building and rebuilding steps between neighbouring levels.
#pragma once

#include "thermal/thermal_parameters.hpp"

#include <sycl/sycl.hpp>

#include <memory>

namespace thermal {

class LaplacianLevel {
public:
    using grid = sycl::buffer<float, 2>;

    // The base level over the host's grids; sets loose and weathered to zero.
    LaplacianLevel(grid&& heights, grid&& loose, grid&& weathered, grid&& weathering_mask, grid&& loss_mask,
                   sycl::queue& q);
    // A coarser level over already halved heights and masks; sets its new loose and weathered
    // to zero.
    LaplacianLevel(const grid& heights, const grid& weathering_mask, const grid& loss_mask, sycl::queue& q,
                   LaplacianLevel* finer);

    // Halves this level into the next coarser one and writes this level's detail against it.
    // A mask whose flag is clear is shared as it is rather than halved.
    std::unique_ptr<LaplacianLevel> create_subsequent_level(const Parameters& parameters);

    // Called on a simulated coarser level: rewrites heights, loose and weathered of `finer`
    // from this level's grids and the finer level's detail.
    void reconstruct_previous_level(const Parameters& parameters);

    sycl::queue* queue;
    sycl::range<2> range;
    LaplacianLevel* finer;  // null on the base level

    grid heights;
    grid loose;
    grid weathered;
    grid next_heights;
    grid next_loose;
    grid outflow;
    grid detail;
    grid weathering_mask;  // the level's size when in use, else shared as given (one cell when absent)
    grid loss_mask;

private:
    void clear_loose_and_weathered();
};

}  // namespace thermal
