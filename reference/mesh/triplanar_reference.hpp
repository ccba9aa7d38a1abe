// The triplanar displacement as plain loops on the host, for tests and benchmarks: an OpenMP loop
// over the vertices with the kernel's displacement, then one over the triangles, each walking its
// clamped box with the rasterizer's own per-cell functions. Heights come out bit for bit as the
// library's (the maximum does not depend on the order).
#pragma once

#include "mesh/mesh_records.hpp"
#include "mesh/triangle_walk.hpp"
#include "mesh/triplanar_displacement.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace triplanar_reference {

using mesh_rasterizer::Parameters;
using mesh_rasterizer::Triangle;
using mesh_rasterizer::Vector;

// The vertices displaced by the three maps (width × height cells each) and scaled to the pixels
// of p's grid.
template <bool Horizontal>
void displace(std::vector<Vector>& vertices, const std::vector<Vector>& normals, const float* map_xy,
              const float* map_xz, const float* map_yz, const Parameters& p) {
    const triplanar::Setup setup{1.0f, static_cast<float>(p.width), static_cast<float>(p.height), 1.0f / p.height_scale,
                                 p.displacement_bias, p.displacement_scale, p.width, p.height};
    const auto count = static_cast<std::int64_t>(vertices.size());
#pragma omp parallel for
    for (std::int64_t i = 0; i < count; ++i) {
        Vector& v = vertices[static_cast<std::size_t>(i)];
        const Vector& n = normals[static_cast<std::size_t>(i)];
        const triplanar::Vec3 moved = triplanar::displaced_vertex<Horizontal>(
            triplanar::Vec3(v.x, v.y, v.z), triplanar::Vec3(n.x, n.y, n.z), map_xy, map_xz, map_yz, setup);
        v = Vector{moved.x(), moved.y(), moved.z(), v.unused};
    }
}

// Draws every front-facing triangle into heights (width × height cells) by the maximum.
inline void rasterize(const std::vector<Vector>& vertices, const std::vector<Triangle>& triangles, int width, int height,
                      float* heights) {
    const mesh_rasterizer::DrawTarget target{heights, nullptr, nullptr, width, height};
    const auto count = static_cast<std::int64_t>(triangles.size());
#pragma omp parallel for schedule(dynamic, 64)
    for (std::int64_t t = 0; t < count; ++t) {
        mesh_rasterizer::draw_triangle<true, false, true, false>(target, vertices.data(), triangles.data(),
                                                                 static_cast<std::uint32_t>(t));
    }
}

// The whole call without supersampling.
inline void render(const Parameters& p, std::vector<Vector> vertices, const std::vector<Vector>& normals,
                   const std::vector<Triangle>& triangles, const float* map_xy, const float* map_xz,
                   const float* map_yz, float* heights) {
    if (p.displacement_mode != 0) {
        displace<true>(vertices, normals, map_xy, map_xz, map_yz, p);
    } else {
        displace<false>(vertices, normals, map_xy, map_xz, map_yz, p);
    }
    rasterize(vertices, triangles, p.width, p.height, heights);
}

}  // namespace triplanar_reference
