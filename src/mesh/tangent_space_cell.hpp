// One cell of the tangent-space bake: the mesh point above the cell centre, its ray along the
// interpolated mesh normal to the height surface, and the surface's normal there expressed in the
// interpolated tangent frame. Device code, shared by the kernel and the plain loops.
#pragma once

#include "mesh/bilinear_axis.hpp"
#include "mesh/height_surface.hpp"
#include "mesh/mesh_records.hpp"
#include "mesh/triangle_cell.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace tangent_space {

using Vec3 = sycl::vec<float, 3>;

// A cell that no drawn triangle covers holds this in the triangle index map.
inline constexpr unsigned no_triangle = 0xFFFFFFFFu;

// Where a cell's ray met the height grid, in cell units.
using LookupPosition = mesh_rasterizer::LookupPosition;

struct CellResult {
    float normal_x, normal_y, normal_z;
    LookupPosition lookup;
};

// The inputs of every cell: grids and arrays as plain pointers, the grid size, and the height
// scale in pixels (width × height_scale).
struct Inputs {
    const float* heights;
    const Vec3* global_normals;
    const unsigned* triangle_index;
    const mesh_rasterizer::Vector* vertices;  // in pixels, heights in units of the pixel scale
    const mesh_rasterizer::Triangle* triangles;
    const Vec3* normals;   // per vertex, unit length
    const Vec3* tangents;  // per vertex, unit length
    std::uint64_t triangle_count;
    std::int64_t width, height;
    float pixel_scale;
};

inline Vec3 blend(float b0, const Vec3& a, float b1, const Vec3& b, float b2, const Vec3& c) {
    return {(b0 * a.x() + b1 * b.x()) + b2 * c.x(), (b0 * a.y() + b1 * b.y()) + b2 * c.y(),
            (b0 * a.z() + b1 * b.z()) + b2 * c.z()};
}

inline float dot(const Vec3& a, const Vec3& b) { return (a.x() * b.x() + a.y() * b.y()) + a.z() * b.z(); }

inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x()};
}

// The height grid's unit normal at (x, y) in cell units: the four nearest cell normals blended
// bilinearly, then normalised.
inline Vec3 surface_normal_at(const Vec3* g, float x, float y, std::int64_t width, std::int64_t height) {
    const mesh_surface::Axis c = mesh_surface::bilinear_axis(x - 0.5f, width);
    const mesh_surface::Axis r = mesh_surface::bilinear_axis(y - 0.5f, height);
    const float fx = c.fraction, fy = r.fraction;
    const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy), w01 = (1.0f - fx) * fy, w11 = fx * fy;
    const Vec3& a = g[r.lower * width + c.lower];
    const Vec3& b = g[r.lower * width + c.upper];
    const Vec3& d = g[r.upper * width + c.lower];
    const Vec3& e = g[r.upper * width + c.upper];
    const Vec3 sum{((w00 * a.x() + w10 * b.x()) + w01 * d.x()) + w11 * e.x(),
                   ((w00 * a.y() + w10 * b.y()) + w01 * d.y()) + w11 * e.y(),
                   ((w00 * a.z() + w10 * b.z()) + w01 * d.z()) + w11 * e.z()};
    const float inverse = 1.0f / sycl::sqrt(dot(sum, sum));
    return {sum.x() * inverse, sum.y() * inverse, sum.z() * inverse};
}

// The outputs of cell (row, column). A cell without a drawn triangle gets the encoded normal
// (0.5, 0.5, 1.0) and its centre, clamped to [0, W − 1] × [0, H − 1], as lookup.
inline CellResult bake_cell(const Inputs& in, std::int64_t row, std::int64_t column) {
    const float last_x = static_cast<float>(in.width - 1), last_y = static_cast<float>(in.height - 1);
    const float cx = static_cast<float>(column) + 0.5f, cy = static_cast<float>(row) + 0.5f;
    const unsigned t = in.triangle_index[row * in.width + column];
    if (t == no_triangle || t >= in.triangle_count) {
        return {0.5f, 0.5f, 1.0f, {sycl::fmin(cx, last_x), sycl::fmin(cy, last_y)}};
    }
    const mesh_rasterizer::Triangle& triangle = in.triangles[t];
    const mesh_rasterizer::TriangleCorners corners = mesh_rasterizer::corners_of(in.vertices, triangle);
    const mesh_rasterizer::Weights k =
        mesh_rasterizer::weights_at(mesh_rasterizer::grow_triangle(corners), mesh_rasterizer::Point2{cx, cy});
    const float b0 = k.w, b1 = k.v, b2 = k.u;  // of corners 0, 1 and 2
    const std::uint32_t i0 = triangle.vertex[0], i1 = triangle.vertex[1], i2 = triangle.vertex[2];
    const Vec3 tangent = blend(b0, in.tangents[i0], b1, in.tangents[i1], b2, in.tangents[i2]);
    const Vec3 normal = blend(b0, in.normals[i0], b1, in.normals[i1], b2, in.normals[i2]);
    const float z = ((b0 * corners.z[0] + b1 * corners.z[1]) + b2 * corners.z[2]) * in.pixel_scale;
    const Vec3 hit = mesh_surface::intersect_heightmap(in.heights, Vec3(cx, cy, z), normal,
                                                       sycl::int2(static_cast<int>(in.width), static_cast<int>(in.height)),
                                                       in.pixel_scale);
    // The maximum with 0 first: a NaN coordinate becomes 0.
    const LookupPosition q{sycl::fmin(sycl::fmax(hit.x(), 0.0f), last_x), sycl::fmin(sycl::fmax(hit.y(), 0.0f), last_y)};
    const Vec3 n = surface_normal_at(in.global_normals, q.x, q.y, in.width, in.height);
    const float a = dot(n, tangent), b = dot(n, cross(tangent, normal)), c = dot(n, normal);
    const float s = 1.0f / sycl::sqrt((a * a + b * b) + c * c);
    return {0.5f + 0.5f * a * s, 0.5f + 0.5f * b * s, 0.5f + 0.5f * c * s, q};
}

}  // namespace tangent_space
