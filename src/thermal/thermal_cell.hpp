// Per-cell arithmetic of the weathering iterations and of the level rebuild.
//
// Written once and called both by the SYCL kernels and by the plain loop implementation, so
// that the two compute the same bits. A grid is read through any callable read(y, x) -> float
// over signed 64-bit row and column indices. All arithmetic is single precision; the
// fused multiply-adds are written out (the code is built without contraction). The functions of the
// iteration kernels are always inlined: a row's interior loop vectorises only with a cell's whole
// work in its body.
#pragma once

#include "runtime/stencil_launcher.hpp"
#include "thermal/larger_smaller.hpp"
#include "thermal/thermal_parameters.hpp"

#include <sycl/sycl.hpp>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace thermal {

using stencil::index_t;
using stencil::is_interior;

// Axial neighbours weigh 1, diagonal ones this much.
inline constexpr float diagonal_weight = 0.7071f;

// The eight neighbours as (row, column) offsets with their weights; rows grow southwards.
struct Offset {
    int dy;
    int dx;
    float weight;
};
inline constexpr Offset neighbours[8] = {
    {-1, 0, 1.0f},  {1, 0, 1.0f},  {0, -1, 1.0f},  {0, 1, 1.0f},  // N, S, W, E
    {-1, -1, diagonal_weight}, {-1, 1, diagonal_weight}, {1, -1, diagonal_weight}, {1, 1, diagonal_weight},  // NW, NE, SW, SE
};

// The transfer rate of an ordinary and of a window iteration.
inline constexpr float transfer_rate = 0.2f;
inline constexpr float window_transfer_rate = 0.14f;
// Weathering rate factor R of an ordinary and of a window iteration.
inline constexpr float weathering_factor = 0.0044f;
inline constexpr float window_weathering_factor = 0.00264f;

// The 3 x 3 neighbourhood of a cell, clamped to the grid.
struct Neighbourhood {
    float c, n, s, w, e, nw, ne, sw, se;
};

// An interior cell's neighbourhood: no clamping needed.
template <class Read>
ORVO_STENCIL_INLINE inline Neighbourhood read_interior_neighbourhood(const Read& h, index_t y, index_t x) {
    return {h(y, x),         h(y - 1, x),     h(y + 1, x),     h(y, x - 1),    h(y, x + 1),
            h(y - 1, x - 1), h(y - 1, x + 1), h(y + 1, x - 1), h(y + 1, x + 1)};
}

template <class Read>
ORVO_STENCIL_INLINE inline Neighbourhood read_neighbourhood(const Read& h, index_t y, index_t x, index_t rows, index_t columns) {
    const index_t xw = x > 0 ? x - 1 : 0;
    const index_t xe = x + 1 < columns ? x + 1 : columns - 1;
    const index_t yn = y > 0 ? y - 1 : 0;
    const index_t ys = y + 1 < rows ? y + 1 : rows - 1;
    return {h(y, x),   h(yn, x),  h(ys, x),  h(y, xw), h(y, xe),
            h(yn, xw), h(yn, xe), h(ys, xw), h(ys, xe)};
}

struct SlopeCurvature {
    float slope;      // height units per cell
    float curvature;  // positive on ridges and peaks
    float gx;         // gradient, growing towards the east
    float gy;         // gradient, growing towards the south
};

// Scharr gradient, steepest drop, slope and curvature of a neighbourhood.
ORVO_STENCIL_INLINE inline SlopeCurvature slope_and_curvature(const Neighbourhood& h) {
    SlopeCurvature r;
    r.gx = (3.0f * (h.ne + h.se - h.nw - h.sw) + 10.0f * (h.e - h.w)) * 0.03125f;
    r.gy = -(3.0f * ((h.ne + h.nw) - (h.se + h.sw)) + 10.0f * (h.n - h.s)) * 0.03125f;
    const float diagonal =
        larger(larger(h.c - h.nw, h.c - h.ne), larger(h.c - h.sw, h.c - h.se)) * diagonal_weight;
    const float axial = larger(larger(h.c - h.n, h.c - h.w), larger(h.c - h.e, h.c - h.s));
    const float drop = larger(larger(diagonal, axial), 0.0f) * 0.7f;
    r.slope = larger(sycl::sqrt(r.gx * r.gx + r.gy * r.gy), drop);
    const float axial_sum = ((h.n + h.w) + h.e) + h.s;
    const float diagonal_sum = ((h.nw + h.ne) + h.sw) + h.se;
    r.curvature = (h.c + axial_sum * -0.16666667f) + diagonal_sum * -0.083333336f;
    return r;
}

// The kernels' form: the cell of a work item, read through an accessor of the heights.
template <class Accessor>
inline void find_slope_and_curvature(const sycl::item<2>& item, const Accessor& heights, float& slope,
                                     float& curvature, sycl::vec<float, 2>& gradient) {
    const auto read = [&](index_t y, index_t x) {
        return heights[sycl::id<2>(static_cast<std::size_t>(y), static_cast<std::size_t>(x))];
    };
    const SlopeCurvature r = slope_and_curvature(
        read_neighbourhood(read, static_cast<index_t>(item[0]), static_cast<index_t>(item[1]),
                           static_cast<index_t>(item.get_range(0)), static_cast<index_t>(item.get_range(1))));
    slope = r.slope;
    curvature = r.curvature;
    gradient = sycl::vec<float, 2>(r.gx, r.gy);
}

// Values of the weathering that stay fixed for a call (or change once, at the settle start).
struct Weathering {
    float inverse_scale;  // 1 / b
    float talus;          // c: talus slope in world units
    float q;              // convexity weight
    float r;              // slope weight
    float scale;          // b: height units per cell
    float rate;           // weathering_rate
};

// The weathering values of a level `width` cells wide, with the talus slope in place.
inline Weathering level_weathering(const Parameters& p, int width) {
    Weathering w;
    w.scale = p.world_size / (static_cast<float>(width) * p.height_scale);
    w.inverse_scale = 1.0f / w.scale;
    // The arctangent (not the tangent) of the angle in radians, in double precision.
    w.talus = static_cast<float>(
        std::atan(static_cast<double>(p.talus_angle * 0.0055555557f) * std::numbers::pi));
    const float d = p.weathering_character;
    w.q = larger(sycl::fma(1.3333334f, d, -0.33333334f), 0.0f);
    w.r = smaller(4.0f * d, 1.0f);
    w.rate = p.weathering_rate;
    return w;
}

// Amount weathered on a cell of slope s and curvature k (height units per cell) under `loose`,
// before the weathering mask; factor is R.
ORVO_STENCIL_INLINE inline float weathered_amount(const Weathering& w, float factor, float slope, float curvature, float loose) {
    // Evaluated whole and selected at the end (no branch per cell).
    const float s = slope * w.inverse_scale;
    const float k = curvature * w.inverse_scale;
    const float one_minus_q = 1.0f - w.q;
    const float convex = ((1.0f - w.q) + 1.6f * w.q) * (1.0f + w.q * k * (13.0f * w.q + 7.0f));
    const float convexity = k > 0.0f ? convex : one_minus_q;
    const float erodibility = one_minus_q + w.r * (convexity * s - one_minus_q);
    const float shield = larger(1.0f - 0.15f * w.inverse_scale * loose, 0.0f);
    const float amount = smaller(shield * factor * erodibility * w.scale * w.rate, w.scale * s);
    return s > w.talus ? amount : 0.0f;
}

// Drift vector of a window iteration: zero below half the talus slope, t = c / s' up to the
// talus slope and (c / s')^3 above it, times the gradient.
ORVO_STENCIL_INLINE inline sycl::vec<float, 2> drift(const Weathering& w, const SlopeCurvature& sc) {
    // Evaluated whole and selected at the end (no branch per cell).
    const float s = sc.slope * w.inverse_scale;
    const float ratio = w.talus / s;
    const float t = s > w.talus ? ratio * ratio * ratio : ratio;
    const bool moves = s > 0.5f * w.talus;
    return sycl::vec<float, 2>(moves ? t * sc.gx : 0.0f, moves ? t * sc.gy : 0.0f);
}

// Outflow capacity of an ordinary iteration: the weighted drops towards the in-grid neighbours,
// when the cell's slope is above the talus drop. The interior form needs no border tests.
template <class Read>
ORVO_STENCIL_INLINE inline float interior_outflow(const Read& heights, index_t y, index_t x, float slope, float talus_drop) {
    const float hc = heights(y, x);
    float sum = 0.0f;
#pragma GCC unroll 8
    for (const Offset& o : neighbours) sum += o.weight * larger(hc - heights(y + o.dy, x + o.dx), 0.0f);
    return slope > talus_drop ? sum : 0.0f;
}

template <class Read>
ORVO_STENCIL_INLINE inline float outflow(const Read& heights, index_t y, index_t x, index_t rows, index_t columns, float slope,
                     float talus_drop) {
    if (is_interior(y, x, rows, columns)) return interior_outflow(heights, y, x, slope, talus_drop);
    if (!(slope > talus_drop)) return 0.0f;
    const float hc = heights(y, x);
    float sum = 0.0f;
#pragma GCC unroll 8
    for (const Offset& o : neighbours) {
        const index_t ny = y + o.dy;
        const index_t nx = x + o.dx;
        if (ny < 0 || ny >= rows || nx < 0 || nx >= columns) continue;
        sum += o.weight * larger(hc - heights(ny, nx), 0.0f);
    }
    return sum;
}

// Outflow capacity of a window iteration: every drop biased by the cell's own drift; the
// border ring sheds nothing.
template <class Read>
ORVO_STENCIL_INLINE inline float interior_window_outflow(const Read& heights, index_t y, index_t x, float drift_x, float drift_y) {
    const float hc = heights(y, x);
    float sum = 0.0f;
#pragma GCC unroll 8
    for (const Offset& o : neighbours) {
        const float d = ((hc - heights(y + o.dy, x + o.dx)) + static_cast<float>(o.dx) * drift_x) +
                        static_cast<float>(o.dy) * drift_y;
        sum += o.weight * larger(d, 0.0f);
    }
    return sum;
}

template <class Read>
ORVO_STENCIL_INLINE inline float window_outflow(const Read& heights, index_t y, index_t x, index_t rows, index_t columns,
                            float drift_x, float drift_y) {
    if (!is_interior(y, x, rows, columns)) return 0.0f;
    return interior_window_outflow(heights, y, x, drift_x, drift_y);
}

// What an interior cell receives from the neighbours that shed towards it (ordinary iteration):
// each moves min(loose, outflow) of its own, shared in proportion to the weighted drops.
template <class ReadH, class ReadS, class ReadL, class ReadO>
ORVO_STENCIL_INLINE inline float interior_inflow(const ReadH& heights, const ReadS& slope, const ReadL& loose, const ReadO& outflow,
                             index_t y, index_t x, float talus_drop) {
    const float hc = heights(y, x);
    float sum = 0.0f;
#pragma GCC unroll 8
    for (const Offset& o : neighbours) {
        const index_t ny = y + o.dy;
        const index_t nx = x + o.dx;
        const float out = outflow(ny, nx);
        // Without branches: a neighbour that does not shed adds +0, which leaves the sum unchanged.
        const bool sheds = (slope(ny, nx) > talus_drop) & (out > 0.0f);
        const float share =
            o.weight * larger(heights(ny, nx) - hc, 0.0f) * smaller(loose(ny, nx), out) / (sheds ? out : 1.0f);
        sum += sheds ? share : 0.0f;
    }
    return sum;
}

template <class ReadH, class ReadS, class ReadL, class ReadO>
ORVO_STENCIL_INLINE inline float inflow(const ReadH& heights, const ReadS& slope, const ReadL& loose, const ReadO& outflow, index_t y,
                    index_t x, index_t rows, index_t columns, float talus_drop) {
    if (!is_interior(y, x, rows, columns)) return 0.0f;
    return interior_inflow(heights, slope, loose, outflow, y, x, talus_drop);
}

// The same for a window iteration: no talus test, and each drop biased by the shedding
// neighbour's drift towards this cell.
template <class ReadH, class ReadL, class ReadO, class ReadD>
ORVO_STENCIL_INLINE inline float interior_window_inflow(const ReadH& heights, const ReadL& loose, const ReadO& outflow,
                                    const ReadD& drift_x, const ReadD& drift_y, index_t y, index_t x) {
    const float hc = heights(y, x);
    float sum = 0.0f;
#pragma GCC unroll 8
    for (const Offset& o : neighbours) {
        const index_t ny = y + o.dy;
        const index_t nx = x + o.dx;
        const float out = outflow(ny, nx);
        // Without branches, as in interior_inflow.
        const bool sheds = out > 0.0f;
        // This cell's offset from the neighbour is the opposite of the neighbour's offset.
        const float d = ((heights(ny, nx) - hc) + static_cast<float>(-o.dx) * drift_x(ny, nx)) +
                        static_cast<float>(-o.dy) * drift_y(ny, nx);
        const float share = o.weight * larger(d, 0.0f) * smaller(loose(ny, nx), out) / (sheds ? out : 1.0f);
        sum += sheds ? share : 0.0f;
    }
    return sum;
}

template <class ReadH, class ReadL, class ReadO, class ReadD>
ORVO_STENCIL_INLINE inline float window_inflow(const ReadH& heights, const ReadL& loose, const ReadO& outflow, const ReadD& drift_x,
                           const ReadD& drift_y, index_t y, index_t x, index_t rows, index_t columns) {
    if (!is_interior(y, x, rows, columns)) return 0.0f;
    return interior_window_inflow(heights, loose, outflow, drift_x, drift_y, y, x);
}

// What the outflow kernels write to next_loose: minus what the cell can shed.
ORVO_STENCIL_INLINE inline float shed(float loose, float outflow) { return -smaller(loose, outflow); }

struct Transferred {
    float height;
    float loose;
};

// Net change of a cell, applied alike to its height and its loose thickness. `next_loose`
// holds minus the cell's own outflow, `keep` is 1 - transit_loss x (loss mask or 1).
ORVO_STENCIL_INLINE inline Transferred transfer(float height, float loose, float next_loose, float inflow, float keep, float rate) {
    const float net = next_loose + keep * inflow;
    return {height + rate * net, loose + rate * net};
}

ORVO_STENCIL_INLINE inline float kept_fraction(float transit_loss, float mask) { return 1.0f - transit_loss * mask; }

struct Rebuilt {
    float height;
    float loose;
};

// A fine cell rebuilt from the doubled coarse values: height h, loose l, weathered w, the fine
// detail d and the loss-mask detail e (0 without the loss mask); s is the coarse cell height
// unit, r the transit loss.
inline Rebuilt rebuild(float h, float l, float w, float d, float e, float s, float r) {
    Rebuilt out;
    if (l > 0.0f && l - d > 0.0f) {
        out = {h, l - d};  // the detail lies under the loose material
    } else if (l > 0.0f) {
        // The loose material is used up; the detail above it comes back damped where the
        // coarse level weathered heavily.
        out = {sycl::fma(d - l, smaller(s / larger(2.0f * w, s), 1.0f), h), 0.0f};
    } else {
        out = {h + d, l};
    }
    const float k = smaller(2.0f * larger(e, 0.0f), 1.0f) * r;
    if (k > 0.0f && out.loose > 0.0f) {
        const float m = k * out.loose;
        out.loose -= m;
        out.height -= m;
    }
    return out;
}

}  // namespace thermal
