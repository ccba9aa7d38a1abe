// Per-cell arithmetic of thermal shaping, shared by the device kernels and the plain host loop:
// the gradient measures at a cell, one shaping step, the rebuild of a level and the final blend.
#pragma once

#include "thermal/shaper_extent.hpp"

#include <sycl/sycl.hpp>

namespace thermal_shaper {

// Scharr gradient of `data` at cell (y, x) scaled by scale / 32, with the slope (its length),
// the largest drop to a neighbour (diagonals weighted 0.7071) and the convexity against the
// weighted mean of the eight neighbours. Neighbours beyond the border repeat the edge cells.
inline sycl::vec<float, 2> gradient(int x, int y, const float* data, Extent<2> const& extent, float scale, float& slope,
                                    float& drop, float& curvature) {
    const int width = extent.width();
    const int height = extent.height();
    const int xm = x > 0 ? x - 1 : 0;
    const int xp = x + 1 < width ? x + 1 : width - 1;
    const int ym = y > 0 ? y - 1 : 0;
    const int yp = y + 1 < height ? y + 1 : height - 1;
    const int row_m = ym * width;
    const int row_c = y * width;
    const int row_p = yp * width;

    const float nw = data[row_m + xm], n = data[row_m + x], ne = data[row_m + xp];
    const float w = data[row_c + xm], c = data[row_c + x], e = data[row_c + xp];
    const float sw = data[row_p + xm], s = data[row_p + x], se = data[row_p + xp];

    const float unit = scale / 32.0f;
    const float gx = (3.0f * ((ne + se) - (nw + sw)) + 10.0f * (e - w)) * unit;
    const float gy = (3.0f * ((sw + se) - (nw + ne)) + 10.0f * (s - n)) * unit;
    slope = sycl::sqrt(gx * gx + gy * gy);

    // (2 - sqrt 2) / 4 on the sides, (sqrt 2 - 1) / 4 on the corners: four of each sum to 1.
    curvature = (c - (0.14644662f * (n + w + s + e) + 0.10355339f * (nw + ne + sw + se))) * scale;

    const float diagonal = sycl::max(sycl::max(c - nw, c - ne), sycl::max(c - sw, c - se));
    const float side = sycl::max(sycl::max(c - n, c - w), sycl::max(c - e, c - s));
    drop = sycl::max(0.7071f * diagonal, side) * scale;
    return sycl::vec<float, 2>(gx, gy);
}

// One shaping step at cell (y, x): lowers the cell where slope + g * convexity is positive, by
// at most its drop to the lowest neighbour; a cell below all its neighbours is raised by that
// (negative) drop whatever the strength or mask. `k` turns height differences into slopes,
// `ik` is its inverse. The mask weight is applied only when Masked.
template <bool Masked>
inline float shape_cell(const float* source, int x, int y, Extent<2> const& extent, float k, float g,
                        float pass_strength, float mask_weight, float ik) {
    float slope, drop, curvature;
    (void)gradient(x, y, source, extent, k, slope, drop, curvature);
    const float c = source[y * extent.width() + x];
    const float falloff = slope > 0.0f ? 1.0f - 1.0f / (1.0f + sycl::pow(0.1f * slope, 0.7071f)) : 0.0f;
    float change = falloff * sycl::min(-(g * curvature + slope), 0.0f) * pass_strength;
    if constexpr (Masked) change = change * mask_weight;
    change = sycl::max(change, -drop);
    return sycl::fma(change, ik, c);
}

// A finer level's cell rebuilt from its coarser level: the doubled value (its doubling sum
// times 1/16) plus detail_scale times the cell's detail, in one fused multiply-add.
inline float rebuild_cell(float doubling_sum, float detail, float detail_scale) {
    return sycl::fma(doubling_sum, 0.0625f, detail_scale * detail);
}

// Final blend of one cell: the shaped value (negated back when the heights were negated)
// weighted by `blend` against the input value.
inline float blend_cell(float shaped, float input, float blend, bool negated) {
    const float value = negated ? -shaped : shaped;
    return sycl::fma(value - input, blend, input);
}

}  // namespace thermal_shaper
