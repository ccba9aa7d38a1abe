// The sun-light integral: for every cell, the weighted cosine of the sun positions of a range of
// days that reach it unshadowed, traced on a half-resolution copy of the terrain and brought back
// to the full grid.
#pragma once

#include "lighting/lighting_parameters.hpp"

#include <sycl/sycl.hpp>

namespace lighting {

// Whether the integral can run on p: at least 2 cells along each axis, a half grid whose axes the
// marcher can hold, a range of at least one day (and fewer than 2^31), and a finite extinction of
// 0 or more (a negative one would let the weights, and the integer sums, grow without bound).
bool sun_light_runnable(const Parameters& p);

// p with its width and height halved (integer division); every other field as given.
inline Parameters half_grid_record(const Parameters& p) {
    Parameters half = p;
    half.width = p.width / 2;
    half.height = p.height / 2;
    return half;
}

// The final value of a cell from its upsampled exposure: what is not above 0 (NaN included) is 0.
inline float sun_exposure_value(float upsampled) { return upsampled > 0.0f ? upsampled : 0.0f; }

// Writes the integral of the terrain `heights` (p.width x p.height floats, read) into `exposure`
// (the same size, written whole). p must be runnable. The results stand in `exposure` on return;
// the queue may still hold work that no longer touches the host arrays.
void sun_light_integral(sycl::queue& q, float* heights, float* exposure, const Parameters& p);

}  // namespace lighting
