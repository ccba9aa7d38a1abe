// The shaping of one cell from its 3 x 3 neighbourhood: curvature and slope terms, the lowering
// limited to the drop-weighted mean drop to the lower neighbours, optionally masked by a mask
// that spreads uphill. Shared by the shaping kernel and the plain-loop reference.
#pragma once

#include <sycl/sycl.hpp>

#include <cstdint>

namespace parallel_erosion {

// The constants of shaping a cell (shape_change, seeded_mask), in float:
namespace shaping {
inline constexpr float mask_per_point = 0.25f;       // a trail point adds a quarter to the seeded mask
inline constexpr float axial_rise = 0.35773504f;     // a cell takes the mask of an axial neighbour lying more
inline constexpr float diagonal_rise = 0.50591373f;  //   than 0.35773504 cell lengths below it, of a diagonal one
                                                     //   more than sqrt(2) times that
inline constexpr float sobel_norm = 0.125f;          // the 3 x 3 gradient: sides weighted 1, 2, 1 over two cells
inline constexpr float drop_mix = 0.9f;              // the slope leans on the mean drop by 0.9 x balance^2
inline constexpr float neighbour_mean = 0.1464472f;  // 1 / (4 + 4 x 0.7071): the neighbours' weighted mean
inline constexpr float diagonal_weight = 0.7071f;    //   with diagonals weighted 0.7071 (four decimals)
inline constexpr float curvature_rate = 0.02f;       // convex cells lower and concave rise by 0.02 x (1 - balance)
inline constexpr float steep_cut = 30.0f;            // slopes beyond 1 / balance are cut with weight 30,
inline constexpr float moderate_slope = 0.3f;        //   slopes beyond 0.3 / balance
inline constexpr float moderate_cut = 0.7f;          //   with weight 0.7
}  // namespace shaping

// Values one shaping call captures.
struct ShapeSettings {
    float cell;       // c: a cell's length in height units
    float balance;    // p
    float factor_b;   // strength
    float factor_c;   // curvature scale
};

// The seeded mask of a cell: four trail points or more give 1, and the mask never shrinks.
inline float seeded_mask(float flow, float mask) {
    return sycl::fmax(sycl::fmin(shaping::mask_per_point * flow, 1.0f), mask);
}

// The change of cell (y, x) of a row-major grid with `columns` columns, whose neighbours are
// rows ym, yp and columns xm, xp (clamped at the border). With a mask, `mask_next` of the cell
// receives the spread mask and the change is scaled by it. Returns the change.
template <bool with_mask>
inline float shape_change(const float* heights, const float* mask, float* mask_next, std::int64_t columns,
                          std::int64_t y, std::int64_t x, std::int64_t ym, std::int64_t yp, std::int64_t xm,
                          std::int64_t xp, const ShapeSettings& s) {
    const auto at = [&](std::int64_t r, std::int64_t k) { return heights[r * columns + k]; };
    const float h0 = at(y, x);
    const float nw = at(ym, xm), n = at(ym, x), ne = at(ym, xp);
    const float w = at(y, xm), e = at(y, xp);
    const float sw = at(yp, xm), so = at(yp, x), se = at(yp, xp);
    const float c = s.cell;

    float m = 1.0f;
    if constexpr (with_mask) {
        const auto mask_at = [&](std::int64_t r, std::int64_t k) { return mask[r * columns + k]; };
        const float t1 = h0 - shaping::axial_rise * c;
        const float t2 = h0 - shaping::diagonal_rise * c;
        m = mask_at(y, x);
        m = sycl::fmax(m, nw < t2 ? mask_at(ym, xm) : 0.0f);
        m = sycl::fmax(m, n < t1 ? mask_at(ym, x) : 0.0f);
        m = sycl::fmax(m, ne < t2 ? mask_at(ym, xp) : 0.0f);
        m = sycl::fmax(m, w < t1 ? mask_at(y, xm) : 0.0f);
        m = sycl::fmax(m, e < t1 ? mask_at(y, xp) : 0.0f);
        m = sycl::fmax(m, sw < t2 ? mask_at(yp, xm) : 0.0f);
        m = sycl::fmax(m, so < t1 ? mask_at(yp, x) : 0.0f);
        m = sycl::fmax(m, se < t2 ? mask_at(yp, xp) : 0.0f);
        mask_next[y * columns + x] = m;
    }

    float sum = 0.0f, q = 0.0f;
    const auto drop = [&](float neighbour) {
        if (neighbour < h0) {
            const float delta = h0 - neighbour;
            sum += delta / c;
            q -= (delta / c) * delta;
        }
    };
    drop(nw); drop(n); drop(ne); drop(w); drop(e); drop(sw); drop(so); drop(se);
    const float v = sum > 0.0f ? q / sum : q;

    const float gx = ((ne + 2.0f * e + se) - (nw + 2.0f * w + sw)) * shaping::sobel_norm;
    const float gy = ((sw + 2.0f * so + se) - (nw + 2.0f * n + ne)) * shaping::sobel_norm;
    const float g = sycl::sqrt(gx * gx + gy * gy);
    const float p = s.balance;
    const float k = shaping::drop_mix * (p * p);
    const float slope = g * (1.0f - k) - k * v;
    const float curvature =
        h0 - shaping::neighbour_mean * ((n + w + so + e) + shaping::diagonal_weight * (nw + ne + sw + se));
    const float x_change = curvature * s.factor_c * (shaping::curvature_rate * p - shaping::curvature_rate) -
                           shaping::steep_cut * sycl::fmax(slope * p - c, 0.0f) -
                           shaping::moderate_cut * sycl::fmax(slope * p - shaping::moderate_slope * c, 0.0f);
    float delta = sycl::fmax(x_change, v) * s.factor_b;
    if constexpr (with_mask) delta = delta * m;
    return delta;
}

}  // namespace parallel_erosion
