// The host-side arithmetic of the cellular rendition: the scale it uses (limited to 512 and
// reduced to keep the cell grid near 1e8 cells), its memory estimate, the cell grid over the
// footprint, and the requests it refuses.
#pragma once

#include "runtime/checked_int.hpp"
#include "runtime/deliverable.hpp"

#include <orvo/filters.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace cellular {

using Parameters = ::Cellular3DParameters;

namespace plan_detail {
// trunc(v) as a cell count, at most 2^31 - 6 so that the grid's counts stay inside int.
inline int count_of(float v) {
    constexpr int largest = std::numeric_limits<int>::max() - 5;
    const int n = checked_int(v);
    return n < largest ? n : largest;
}

// s z_multiplier extent_z / z_divisor, left to right.
inline float vertical_cells(const Parameters& p, float s) { return s * p.z_multiplier * p.extent_z / p.z_divisor; }
}  // namespace plan_detail

// The largest scale, and the cell count the scale is reduced to reach.
inline constexpr float largest_scale = 512.0f;
inline constexpr float cell_count_cap = 1e8f;

// The cube root of the cap's ratio, by which the scale shrinks: every use goes through here.
// Orvo.oneAPI raises f to the power 0.33333334 instead.
template <bool OneApi = deliverable::oneapi>
inline float cap_cube_root(float f) {
    if constexpr (OneApi) {
        return std::pow(f, 0.33333334f);
    } else {
        return std::cbrt(f);
    }
}

// The host's scale limited to 512 (NaN gives 512).
inline float limited_scale(float scale) { return scale < largest_scale ? scale : largest_scale; }

// The scale a call uses and the estimated cell counts of the three axes.
struct ScalePlan {
    float scale;
    float dx, dy, dz;
};

// dx = extent_x s + 5 and dy = extent_y s + 5 (fused), dz = s z_multiplier extent_z / z_divisor + 5;
// when dz (dy dx) exceeds 1e8, the scale and the three counts shrink by the cube root of 1e8
// over it.
inline ScalePlan plan_scale(const Parameters& p) {
    ScalePlan plan;
    plan.scale = limited_scale(p.scale);
    plan.dx = std::fma(p.extent_x, plan.scale, 5.0f);
    plan.dy = std::fma(p.extent_y, plan.scale, 5.0f);
    plan.dz = plan_detail::vertical_cells(p, plan.scale) + 5.0f;
    const float product = plan.dz * (plan.dy * plan.dx);
    if (product > cell_count_cap) {
        const float c = cap_cube_root(cell_count_cap / product);
        plan.scale = plan.scale * c;
        plan.dx = plan.dx * c;
        plan.dy = plan.dy * c;
        plan.dz = plan.dz * c;
    }
    return plan;
}

// 24 dx dy dz + 12 w h bytes, in single precision as dz ((dx 24) dy) fused onto (float)(12 w h);
// empty when it leaves 64 bits.
inline std::optional<std::uint64_t> estimate_bytes(const ScalePlan& plan, int width, int height) {
    const std::uint64_t cells = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (cells > std::numeric_limits<std::uint64_t>::max() / 12) return std::nullopt;
    const float grids = static_cast<float>(12 * cells);
    const float bytes = std::fma(plan.dz, (plan.dx * 24.0f) * plan.dy, grids);
    if (!(bytes >= 0.0f && bytes < 18446744073709551616.0f)) return std::nullopt;
    return static_cast<std::uint64_t>(bytes);
}

// The cell grid over the footprint: cell coordinates run from -2 to the maximum of each axis.
struct CellGrid {
    float qx, qy, cz;     // cells per pixel along x and y, cells per normalised height of 1
    float rqx, rqy, rcz;  // their reciprocals
    int x_max, y_max, z_max;  // trunc(qx (w - 1)) + 2, trunc(qy (h - 1)) + 2, trunc(cz) + 2
    int nx, ny, nz;           // the maxima + 3
    std::int64_t cells() const { return std::int64_t{nx} * ny * nz; }
    // Flat index of cell (X, Y, Z).
    std::int64_t index(int X, int Y, int Z) const {
        return (std::int64_t{X} + 2) + nx * ((std::int64_t{Y} + 2) + std::int64_t{ny} * (std::int64_t{Z} + 2));
    }
};

// The grid for the record's scale (limited to 512).
inline CellGrid cell_grid_of(const Parameters& p) {
    const float s = limited_scale(p.scale);
    CellGrid g;
    g.qx = p.extent_x * s / static_cast<float>(p.width);
    g.qy = p.extent_y * s / static_cast<float>(p.height);
    g.cz = plan_detail::vertical_cells(p, s);
    g.rqx = 1.0f / g.qx;
    g.rqy = 1.0f / g.qy;
    g.rcz = 1.0f / g.cz;
    g.x_max = plan_detail::count_of(g.qx * static_cast<float>(p.width - 1)) + 2;
    g.y_max = plan_detail::count_of(g.qy * static_cast<float>(p.height - 1)) + 2;
    g.z_max = plan_detail::count_of(g.cz) + 2;
    g.nx = g.x_max + 3;
    g.ny = g.y_max + 3;
    g.nz = g.z_max + 3;
    return g;
}

// True when the grid can be built: width and height at least 1, a scale above 0 (or NaN), the
// three extents positive and finite, z_divisor not 0, a vertical count cz positive and finite
// for the planned scale, and fewer than 2^31 cells.
inline bool accepts(const Parameters& p, const ScalePlan& plan) {
    if (p.width < 1 || p.height < 1 || p.scale <= 0.0f) return false;
    for (const float extent : {p.extent_x, p.extent_y, p.extent_z})
        if (!(extent > 0.0f && std::isfinite(extent))) return false;
    if (p.z_divisor == 0.0f) return false;
    Parameters planned = p;
    planned.scale = plan.scale;
    const CellGrid g = cell_grid_of(planned);
    if (!(g.cz > 0.0f && std::isfinite(g.cz)) || !(g.qx > 0.0f && g.qy > 0.0f)) return false;
    // Cell indices are 32-bit (a saturated count fails here too).
    return g.cells() <= std::numeric_limits<int>::max();
}

}  // namespace cellular
