// One level of the thermal shaper's Laplacian pyramid over device arrays.
#pragma once

#include "runtime/usm_ptr.hpp"
#include "thermal/shaper_extent.hpp"
#include "thermal/shaper_parameters.hpp"

#include <sycl/sycl.hpp>

#include <memory>

namespace thermal_shaper {

class LaplacianLevel {
public:
    // A level over its heights and mask (a mask without data when there is none); allocates
    // its detail array of the same range. Index 0; `finer` is the next finer level or null.
    LaplacianLevel(usm_ptr<float, 2> heights, usm_ptr<float, 2> mask, LaplacianLevel* finer);

    // The base level over the host's grids (range (height, width)): the mask is read in place
    // on a CPU device (never copied back), the heights are shared on a CPU device and copied
    // back into the host grid elsewhere. A null mask gives a mask without data.
    LaplacianLevel(sycl::queue& queue, sycl::range<2> range, float* host_heights, float* host_mask);

    LaplacianLevel(const LaplacianLevel&) = delete;
    LaplacianLevel& operator=(const LaplacianLevel&) = delete;

    // The next coarser level: the halved heights and mask. Fills this level's detail and
    // renumbers this level and every finer one, so the new level is 0. The caller keeps this
    // level at least 2 cells in each direction, so the coarser one is not empty.
    std::unique_ptr<LaplacianLevel> create_subsequent_level();

    // Rewrites the heights of `finer` as this level doubled plus detail_scale times its detail.
    void reconstruct_previous_level(Parameters const& parameters);

    sycl::queue* queue;       // the queue of the heights array
    Extent<2> extent;         // width and height of the heights array
    int index = 0;            // 0 on the coarsest level, growing towards the base level
    LaplacianLevel* finer;    // next finer level, null on the base level
    usm_ptr<float, 2> heights;
    usm_ptr<float, 2> detail;  // heights minus the doubled coarser level, written when that level is made
    usm_ptr<float, 2> mask;    // no data when the host gave no mask
    // Declaration order matters: the arrays are released mask, detail, heights.
};

}  // namespace thermal_shaper
