// The mesh rasterization as plain loops on the host, for tests and benchmarks: the vertex
// transform over a vector, then an OpenMP loop over the triangles, each walking its counted
// cells with the rasterizer's own per-cell functions. Heights come out bit for bit as the
// library's (the maximum does not depend on the order); ids of cells that two triangles reach
// at the same height may differ.
#pragma once

#include "mesh/mesh_records.hpp"
#include "mesh/mesh_rasterizer.hpp"
#include "mesh/triangle_cell.hpp"
#include "mesh/vertex_transform.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mesh_reference {

using mesh_rasterizer::Parameters;
using mesh_rasterizer::Triangle;
using mesh_rasterizer::Vector;

inline mesh_rasterizer::Box bounding_box(const std::vector<Vector>& v) {
    if (v.empty()) return {0, 0, 0, 0, 0, 0};
    constexpr float largest = 3.4028235e38f;
    mesh_rasterizer::Box b{largest, -largest, largest, -largest, largest, -largest};
    for (const Vector& p : v) {
        b.xmin = p.x < b.xmin ? p.x : b.xmin;
        b.xmax = b.xmax < p.x ? p.x : b.xmax;
        b.ymin = p.y < b.ymin ? p.y : b.ymin;
        b.ymax = b.ymax < p.y ? p.y : b.ymax;
        b.zmin = p.z < b.zmin ? p.z : b.zmin;
        b.zmax = b.zmax < p.z ? p.z : b.zmax;
    }
    return b;
}

// The vertices placed in the grid of p's width and height.
inline void place_vertices(std::vector<Vector>& v, const Parameters& p) {
    const mesh_rasterizer::Placement k = mesh_rasterizer::placement_of(bounding_box(v), p);
    const mesh_rasterizer::Matrix4 m = mesh_rasterizer::euler_rotation_matrix(p.rotation_x, -p.rotation_y, p.rotation_z);
    for (Vector& x : v) {
        const Vector placed = mesh_rasterizer::place_vertex(x, m.data(), k);
        x.x = placed.x;
        x.y = placed.y;
        x.z = placed.z;
    }
    if (p.drop_to_ground != 0) {
        const float lift = bounding_box(v).zmin - p.height_offset;
        for (Vector& x : v) x.z = x.z - lift;
    }
}

// Draws the placed triangles into heights (and ids, when not null) of width × height cells with
// the depth test.
inline void rasterize(const std::vector<Vector>& v, const std::vector<Triangle>& triangles, int width, int height,
                      float* heights, float* ids) {
    using namespace mesh_rasterizer;
    const std::uint64_t cap = cell_cap(default_max_side);
    const DrawTarget target{heights, ids, nullptr, width, height};
    const auto count = static_cast<std::int64_t>(triangles.size());
#pragma omp parallel for schedule(dynamic, 64)
    for (std::int64_t t = 0; t < count; ++t) {
        const TriangleCorners corners = corners_of(v.data(), triangles[static_cast<std::size_t>(t)]);
        const std::uint32_t cells = counted_cells(corners, cap);
        if (cells == 0) continue;
        const GrownTriangle grown = grow_triangle(corners);
        const CellWalk walk = cell_walk(corners);
        std::int64_t column = 0, row = walk.y0;
        for (std::uint32_t local = 0; local < cells; ++local) {
            draw_cell<true, true, true, false>(target, grown, static_cast<std::uint32_t>(t), walk.x0 + column, row);
            if (++column == walk.columns) {
                column = 0;
                ++row;
            }
        }
    }
}

// The whole call without supersampling: heights and ids (may be null) drawn over.
inline void render_mesh(const Parameters& p, std::vector<Vector> vertices, const std::vector<Triangle>& triangles,
                        float* heights, float* ids) {
    place_vertices(vertices, p);
    rasterize(vertices, triangles, p.width, p.height, heights, ids);
}

}  // namespace mesh_reference
