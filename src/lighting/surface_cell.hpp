// Per-cell arithmetic of the surface: the 3-10-3 normal stencil and the diffuse sun term.
// Shared by the kernels and the plain-loop reference.
#pragma once

#include "lighting/lighting_parameters.hpp"
#include "runtime/stencil_launcher.hpp"

#include <sycl/sycl.hpp>

namespace lighting {

// Factors of the gradient and the upward component: (-height_scale, height_scale,
// 32 x terrain_size / width), the last for the width of the grid being lit.
struct NormalScale {
    float x, y, z;
};

inline NormalScale normal_scale(const Parameters& p) noexcept {
    return {-p.height_scale, p.height_scale, (p.terrain_size * 32.0f) / static_cast<float>(p.width)};
}

// The eight heights around a cell: rows above (n), level and below (s); columns left (w), level
// and right (e). A missing neighbour at the border is the cell itself.
struct Neighbours {
    float nw, n, ne, w, e, sw, s, se;
};

// Reads the neighbours of (y, x) through `h(row, column)`, clamped to a grid of `width` columns
// and `height` rows (the record's sizes, compared as 32-bit integers).
template <class Grid>
inline Neighbours clamped_neighbours(const Grid& h, int y, int x, int width, int height) {
    const int xm = sycl::max(x - 1, 0), xp = sycl::min(x + 1, width - 1);
    const int ym = sycl::max(y - 1, 0), yp = sycl::min(y + 1, height - 1);
    return {h(ym, xm), h(ym, x), h(ym, xp), h(y, xm), h(y, xp), h(yp, xm), h(yp, x), h(yp, xp)};
}

// The same for a cell whose eight neighbours lie inside the grid: no clamps.
template <class Grid, class Index>
inline Neighbours interior_neighbours(const Grid& h, Index y, Index x) {
    return {h(y - 1, x - 1), h(y - 1, x), h(y - 1, x + 1), h(y, x - 1),
            h(y, x + 1),     h(y + 1, x - 1), h(y + 1, x), h(y + 1, x + 1)};
}

// The cell functions (stencil::CellFunctions) that run cell(y, x, neighbours) on every cell of a
// grid of `width` x `height` cells, `columns` to a row, read through `heights`: the stencil
// launcher's bound form takes them from its bind(), the plain loops run them row by row.
template <class Cell>
ORVO_STENCIL_INLINE inline auto neighbour_cells(const float* heights, stencil::index_t columns, int width, int height,
                                                const Cell& cell) {
    using stencil::index_t;
    return stencil::cell_functions(
        [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
            cell(y, x, interior_neighbours(stencil::Cells{heights, columns}, y, x));
        },
        [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
            cell(y, x, clamped_neighbours(stencil::Cells{heights, columns}, static_cast<int>(y), static_cast<int>(x),
                                          width, height));
        });
}

// The upward unit normal from the 3-10-3 gradients; (0, 0, 0) where the vector has no length.
// x and y point downhill in grid terms.
inline sycl::vec<float, 3> surface_normal(const Neighbours& a, NormalScale scale) {
    const float gx = 3.0f * (a.ne - a.nw) + 10.0f * (a.e - a.w) + 3.0f * (a.se - a.sw);
    const float gy = 3.0f * (a.nw - a.sw) + 10.0f * (a.n - a.s) + 3.0f * (a.ne - a.se);
    const float vx = gx * scale.x, vy = gy * scale.y, vz = scale.z;
    const float length = sycl::sqrt(vx * vx + vy * vy + vz * vz);
    const bool none = length == 0.0f;  // a select rather than a branch, so that rows vectorise
    return {none ? 0.0f : vx / length, none ? 0.0f : vy / length, none ? 0.0f : vz / length};
}

// Lambert's term against the sun vector as given (not normalised, so it may exceed 1); what is
// not above 0 (NaN included) is 0.
inline float diffuse_term(const sycl::vec<float, 3>& n, const sycl::vec<float, 3>& sun) {
    const float d = n.x() * sun.x() + n.y() * sun.y() + n.z() * sun.z();
    return d > 0.0f ? d : 0.0f;
}

inline sycl::vec<float, 3> sun_vector(const Parameters& p) noexcept {
    return {p.sun_direction[0], p.sun_direction[1], p.sun_direction[2]};
}

}  // namespace lighting
