// Rebuilding a finer cell from the eroded coarser level: the doubled height, deposit and
// erosion of the coarse grids plus the cell's detail, with the deposit deciding how much of
// the detail comes back. Callable in kernels and in plain loops.
#pragma once

#include <sycl/sycl.hpp>

namespace parallel_erosion {

struct RebuiltCell {
    float height;
    float deposition;
    float erosion;
};

// h, s and r are the doubled coarse height, deposition and erosion at the cell, d its detail,
// c the coarse level's cell spacing.
inline RebuiltCell rebuild_cell(float h, float s, float r, float d, float c) {
    if (!(s > 0.0f)) {
        // No deposit (or not a number): the plain Laplacian rebuild.
        h = h + d;
    } else if (!(s - d > 0.0f)) {
        // The detail reaches the deposit surface: it comes back scaled by c / r, within
        // [0.1, 1] (a quotient that is not a number counts as 1), and the deposit is gone.
        const float k = sycl::fmax(sycl::fmin(c / r, 1.0f), 0.1f);
        h = h + (d - s) * k;
        s = 0.0f;
    } else if (d > 0.0f) {
        // A bump thinner than the deposit; a deposit thicker than 8c turns it into a dip.
        const float t = sycl::fmin((2.0f * c) / s - 0.25f, 1.0f);
        h = h + t * d;
        s = s - t * d;
    }
    // Otherwise a dip under the deposit: it stays buried.
    return {h, s, sycl::fmax(r - d, 0.0f)};
}

}  // namespace parallel_erosion
