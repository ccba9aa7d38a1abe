// One triangle of the single-pass rasterizers: the back-face test, its box clamped to the grid,
// and the walk over the box's cells. Shared by the kernels and the plain loops. Device code.
#pragma once

#include "mesh/mesh_rasterizer.hpp"
#include "mesh/triangle_cell.hpp"

#include <cstdint>

namespace mesh_rasterizer {

// The grids of a rasterizer object as its kernels write them.
inline DrawTarget draw_target(const MeshRasterizer& r) {
    return {r.heights.state->data, r.ids.state->data, r.triangle_index_map.state->data,
            static_cast<std::int64_t>(r.size[1]), static_cast<std::int64_t>(r.size[0])};
}

// The cells a front-facing triangle may cover: from the floor of its smallest to the ceiling of
// its largest corner coordinate, clamped to the grid, inclusive at both ends.
struct ClampedBox {
    std::int64_t x0, y0, x1, y1;

    bool empty() const { return x0 > x1 || y0 > y1; }
    std::uint64_t columns() const { return static_cast<std::uint64_t>(x1 - x0 + 1); }
    std::uint64_t cells() const { return columns() * static_cast<std::uint64_t>(y1 - y0 + 1); }
};

// True for a triangle whose corners run clockwise on a grid whose rows run downwards
// ((p1 − p0) × (p2 − p0) > 0): it is not drawn. A triangle of no area is kept.
inline bool faces_away(const TriangleCorners& c) {
    const float cross = (c.p[1].x - c.p[0].x) * (c.p[2].y - c.p[0].y) - (c.p[1].y - c.p[0].y) * (c.p[2].x - c.p[0].x);
    return cross > 0.0f;
}

// Empty for a triangle that faces away or lies outside the grid.
inline ClampedBox clamped_box(const TriangleCorners& c, std::int64_t width, std::int64_t height) {
    if (faces_away(c)) return {0, 0, -1, -1};
    const std::int64_t x0 = checked_int<std::int32_t>(sycl::floor(smallest_x(c)));
    const std::int64_t y0 = checked_int<std::int32_t>(sycl::floor(smallest_y(c)));
    const std::int64_t x1 = checked_int<std::int32_t>(sycl::ceil(largest_x(c)));
    const std::int64_t y1 = checked_int<std::int32_t>(sycl::ceil(largest_y(c)));
    return {x0 < 0 ? 0 : x0, y0 < 0 ? 0 : y0, x1 > width - 1 ? width - 1 : x1, y1 > height - 1 ? height - 1 : y1};
}

// Draws the cells k = first, first + stride, … of the box (row-major from its corner).
template <bool DepthTest, bool WriteIds, bool WriteHeights, bool WriteTriangleIndex>
inline void draw_box_cells(const DrawTarget& target, const TriangleCorners& corners, std::uint32_t t,
                           const ClampedBox& box, std::uint64_t first, std::uint64_t stride) {
    const GrownTriangle grown = grow_triangle(corners);
    const std::uint64_t columns = box.columns(), n = box.cells();
    for (std::uint64_t k = first; k < n; k += stride) {
        draw_cell<DepthTest, WriteIds, WriteHeights, WriteTriangleIndex>(
            target, grown, t, box.x0 + static_cast<std::int64_t>(k % columns),
            box.y0 + static_cast<std::int64_t>(k / columns));
    }
}

// The whole box of triangle t in one go, rows outer: the form of one work item per triangle.
template <bool DepthTest, bool WriteIds, bool WriteHeights, bool WriteTriangleIndex>
inline void draw_triangle(const DrawTarget& target, const Vector* vertices, const Triangle* triangles, std::uint32_t t) {
    const TriangleCorners corners = corners_of(vertices, triangles[t]);
    const ClampedBox box = clamped_box(corners, target.width, target.height);
    if (box.empty()) return;
    const GrownTriangle grown = grow_triangle(corners);
    for (std::int64_t py = box.y0; py <= box.y1; ++py)
        for (std::int64_t px = box.x0; px <= box.x1; ++px)
            draw_cell<DepthTest, WriteIds, WriteHeights, WriteTriangleIndex>(target, grown, t, px, py);
}

}  // namespace mesh_rasterizer
