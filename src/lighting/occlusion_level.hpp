// One level of the occlusion pyramid of the hybrid ambient occlusion: the full grid at the root,
// the heights halved once more on each coarser level. Occlusion traced on the coarsest level is
// carried back up one level at a time; the last step, into the root, corrects it with the detail
// only the full-resolution heights show.
#pragma once

#include "lighting/lighting_parameters.hpp"

#include <sycl/sycl.hpp>

#include <memory>

namespace lighting {

class LaplacianLevel {
public:
    using grid = sycl::buffer<float, 2>;

    // The root: shares the full grid's heights, its occlusion (the result) and the z components of
    // its normals; makes an empty low-pass grid of the heights' size. Submits nothing.
    LaplacianLevel(grid& heights, grid& occlusion, grid& normal_z, sycl::queue* q);
    // A coarser level below `finer`, over already halved heights.
    LaplacianLevel(grid& heights, grid& occlusion, grid& normal_z, sycl::queue* q, LaplacianLevel* finer);

    LaplacianLevel(const LaplacianLevel&) = delete;
    LaplacianLevel& operator=(const LaplacianLevel&) = delete;

    // The next coarser level: the heights halved (one kernel), an empty occlusion grid of half
    // this level's size, a one-cell placeholder for the normal z grid. The level must be at least
    // two cells in each direction.
    std::unique_ptr<LaplacianLevel> create_subsequent_level();

    // On a level below another: doubles this level's low-pass heights and occlusion into the
    // finer level's; into the root, the occlusion is then corrected in place. `p.hybrid_ao_levels`
    // is the pyramid's level count, from which the correction's level weight follows. Submits
    // without waiting.
    void reconstruct(const Parameters& p);

    sycl::queue* queue;   // not owned
    sycl::range<2> range;  // rows, columns
    LaplacianLevel* finer;  // null at the root; not owned
    grid heights;
    // Coarsest level: its heights, set before the reconstruction. Others: the coarsest heights
    // doubled up to this level.
    grid lowpass_heights;
    grid normal_z;  // root only; one cell elsewhere
    // Root: the result. Coarsest level: the traced occlusion. Others: doubled from below.
    grid occlusion;

private:
    void correct_root(const Parameters& p);
};

}  // namespace lighting
