// Per-cell arithmetic of the occlusion pyramid: how many levels a grid holds, the scalars of the
// correction into the full grid, and the correction itself. Shared by the kernels and the
// plain-loop reference. The doubling of the coarser grids is resampling::upsample_magic.
#pragma once

#include "lighting/lighting_parameters.hpp"
#include "lighting/surface_cell.hpp"
#include "resampling/pyramid.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace lighting {

// Levels of the occlusion pyramid over a rows x columns grid, the full grid included:
// `hybrid_ao_levels`, at least 1 and at most 1 + floor(log2(min(rows, columns))), so that every
// level keeps a cell in each direction.
inline int occlusion_levels(const Parameters& p, std::int64_t rows, std::int64_t columns) {
    return resampling::pyramid_depth(p.hybrid_ao_levels, rows, columns, 1);
}

// The factors of the correction into the full grid.
struct CorrectionScalars {
    float detail_scale;     // height above the smoothed terrain, per unit of occlusion gain
    float curvature_scale;  // of the Laplacian
    float level_weight;     // grows with the levels the coarse tracing skipped
};

// `columns`: the column count of the level the correction comes from (the one below the full
// grid); `levels`: the pyramid's level count.
inline CorrectionScalars correction_scalars(const Parameters& p, std::int64_t columns, int levels) {
    const float scaled = static_cast<float>(columns) * p.height_scale;
    const float per_size = 1.0f / p.terrain_size;
    const float weight = static_cast<float>(static_cast<std::int64_t>(levels) - 1) * 0.3f;
    return {(scaled * 0.04f) * per_size, scaled * per_size, weight > 0.0f ? weight : 0.0f};
}

// The corrected occlusion of a full-grid cell of height `h` with neighbours `around` (a missing
// neighbour is the cell itself), low-pass height `lowpass`, normal z component `normal_z` and
// doubled coarse occlusion `occlusion`. Cells above the smoothed terrain and crests gain, hollows
// and tilted cells lose; nothing ends above 1.
inline float corrected_occlusion(float h, const Neighbours& around, float lowpass, float normal_z, float occlusion,
                                 const CorrectionScalars& k) {
    const float sides = ((around.w + around.n) + around.e) + around.s;
    const float corners = ((around.ne + around.nw) + around.sw) + around.se;
    float laplacian = sycl::fma(-0.16666667f, sides, h);
    laplacian = sycl::fma(corners, -0.083333336f, laplacian);
    const float curvature = 0.7f * sycl::fmin(sycl::fmax(laplacian * k.curvature_scale, -0.5f), 0.5f);
    const float d = (h - lowpass) * k.detail_scale;
    const float detail = d * (d > 0.0f ? 1.7f : 0.85f);
    const float s = sycl::fma(curvature * k.level_weight, curvature > 0.0f ? 0.5f : 1.5f, detail);
    const float tilt = sycl::fma(normal_z, 0.7f, -0.7f);
    const float e = sycl::exp(sycl::fma(k.level_weight, tilt, sycl::fmin(s, 0.0f)));
    const float gain = s > 0.0f ? s + 1.0f : 1.0f;
    return sycl::fmin(1.0f, (gain * occlusion) * e);
}

}  // namespace lighting
