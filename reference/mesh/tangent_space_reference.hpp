// The tangent-space bake as plain loops on the host, for tests and benchmarks: the vertices
// scaled to pixels, the triangle index map drawn triangle after triangle, the grid's normals by
// the stencil, and an OpenMP loop over the cells with the kernel's own per-cell function. On one
// thread the outputs come out bit for bit as the library's (where drawn triangles overlap, the
// last one drawn owns the cell).
#pragma once

#include "lighting/surface_cell.hpp"
#include "runtime/stencil_launcher.hpp"
#include "mesh/height_surface.hpp"
#include "mesh/tangent_space_cell.hpp"
#include "mesh/triangle_walk.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tangent_space_reference {

using mesh_rasterizer::LookupPosition;
using mesh_rasterizer::Parameters;
using mesh_rasterizer::Triangle;
using mesh_rasterizer::Vector;
using Vec3 = sycl::vec<float, 3>;

// The grid's unit normals by the 3-10-3 stencil, neighbours clamped at the border.
inline std::vector<Vec3> global_normals(const float* heights, int width, int height, float height_scale) {
    std::vector<Vec3> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const float k = 32.0f / (static_cast<float>(width) * height_scale);
    const stencil::Cells h{heights, width};
#pragma omp parallel for
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[static_cast<std::size_t>(y) * width + x] =
                mesh_surface::global_normal(lighting::clamped_neighbours(h, y, x, width, height), k);
    return out;
}

// The whole bake: `vertices` normalised, `normals` and `tangents` the per-vertex frames.
inline void bake(const Parameters& p, std::vector<Vector> vertices, const std::vector<Triangle>& triangles,
                 const std::vector<Vec3>& normals, const std::vector<Vec3>& tangents, const float* heights,
                 float* normal_x, float* normal_y, float* normal_z, LookupPosition* lookup) {
    const float sx = static_cast<float>(p.width), sy = static_cast<float>(p.height), sz = 1.0f / p.height_scale;
    for (Vector& v : vertices) v = Vector{v.x * sx, v.y * sy, v.z * sz, v.unused};
    const std::size_t cells = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
    std::vector<unsigned> index_map(cells, tangent_space::no_triangle);
    const mesh_rasterizer::DrawTarget target{nullptr, nullptr, index_map.data(), p.width, p.height};
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        mesh_rasterizer::draw_triangle<false, false, false, true>(target, vertices.data(), triangles.data(),
                                                                  static_cast<std::uint32_t>(t));
    }
    const std::vector<Vec3> global = global_normals(heights, p.width, p.height, p.height_scale);
    const tangent_space::Inputs in{heights,          global.data(),   index_map.data(),
                                   vertices.data(),  triangles.data(), normals.data(),
                                   tangents.data(),  triangles.size(), p.width,
                                   p.height,         static_cast<float>(p.width) * p.height_scale};
#pragma omp parallel for
    for (std::int64_t y = 0; y < p.height; ++y)
        for (std::int64_t x = 0; x < p.width; ++x) {
            const tangent_space::CellResult r = tangent_space::bake_cell(in, y, x);
            const std::size_t i = static_cast<std::size_t>(y * p.width + x);
            normal_x[i] = r.normal_x;
            normal_y[i] = r.normal_y;
            normal_z[i] = r.normal_z;
            lookup[i] = r.lookup;
        }
}

}  // namespace tangent_space_reference
