// The per-item arithmetic of the stamp instancer, shared by its kernels and the plain loops:
// the terrain height under an instance, its random id, and the merge of one stamp texel.
#pragma once

#include "filters/stamp_parameters.hpp"
#include "random/xorshift.hpp"
#include "runtime/checked_int.hpp"
#include "runtime/float_maximum.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace stamp_instancer {

inline std::int64_t clamp_index(std::int64_t v, std::int64_t n) { return v < 0 ? 0 : (v > n - 1 ? n - 1 : v); }

// The height of the w x h grid `heights` at the pixel position (x, y), bilinear between the
// cells from the clamped truncation of (x - 0.5, y - 0.5) and the next ones: before column 0 (and
// row 0) the weights extrapolate from the first two cells, beyond the last the last cell holds.
inline float height_under(const float* heights, std::int64_t w, std::int64_t h, float x, float y) {
    const float fx = x + (-0.5f), fy = y + (-0.5f);
    const std::int64_t ix = checked_int(fx), iy = checked_int(fy);
    const std::int64_t x0 = clamp_index(ix, w), x1 = clamp_index(ix + 1, w);
    const std::int64_t y0 = clamp_index(iy, h), y1 = clamp_index(iy + 1, h);
    const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    const float top = sycl::fma(1.0f - tx, heights[y0 * w + x0], tx * heights[y0 * w + x1]);
    const float bottom = sycl::fma(1.0f - tx, heights[y1 * w + x0], tx * heights[y1 * w + x1]);
    return sycl::fma(ty, bottom - top, top);
}

// The random id of instance i, in (0, 1]: one xorshift step from i (0 replaced), as a unit float,
// 0 taken as 1.
inline float instance_id(std::uint32_t i) {
    const float r = random_helpers::unit_float(random_helpers::xorshift32(random_helpers::nonzero_state(i)));
    return r == 0.0f ? 1.0f : r;
}

// What the texel items of one call share.
struct TexelGrid {
    std::uint64_t texels;  // sw x sh, at least 1
    std::uint32_t stamp_width;
    std::int64_t half_width, half_height;  // sw / 2, sh / 2
    std::int64_t width, height;            // of the heights and ids grids
};

inline TexelGrid texel_grid(const Parameters& p) {
    return {texels_per_stamp(p), static_cast<std::uint32_t>(p.stamp_width), p.stamp_width / 2, p.stamp_height / 2,
            p.width, p.height};
}

// Work item k of (instance, texel) pairs: the texel, raised by the instance's height (a texel of
// exactly 0 by -99999 instead: transparent), is merged into its pixel by maximum; the item whose
// exchange raised the pixel stores the instance's id there.
inline void place_texel(std::uint64_t k, const TexelGrid& g, const Instance* instances, const float* stamps,
                        float* heights, float* ids) {
    const std::uint64_t i = k / g.texels, j = k % g.texels;
    const std::uint64_t sy = j / g.stamp_width, sx = j % g.stamp_width;
    const Instance in = instances[i];
    const std::int64_t X = static_cast<std::int64_t>(checked_int(in.x)) + static_cast<std::int64_t>(sx) - g.half_width;
    if (X < 0 || X >= g.width) return;
    const std::int64_t Y = static_cast<std::int64_t>(checked_int(in.y)) + static_cast<std::int64_t>(sy) - g.half_height;
    if (Y < 0 || Y >= g.height) return;
    float v = stamps[g.texels * in.stamp_index + j];
    if (v == 0.0f) v = -99999.0f;
    v = v + in.z;
    const std::int64_t p = Y * g.width + X;
    if (device_atomic::exchange_max(heights[p], v))
        device_atomic::store_relaxed(ids[p], instance_id(static_cast<std::uint32_t>(i)));
}

}  // namespace stamp_instancer
