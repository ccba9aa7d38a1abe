// Triplanar displacement of one mesh vertex: three maps sampled at the vertex's projections onto
// the x–y, x–z and y–z planes, blended by the weights of its normal, and the vertex pushed by the
// result and scaled to pixels. Device code.
#pragma once

#include "mesh/bilinear_axis.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace triplanar {

using Vec3 = sycl::vec<float, 3>;

// Values fixed for a call, computed on the host.
struct Setup {
    float map_scale;      // map width / the record's (possibly doubled) width
    float width, height;  // the record's width and height, as floats
    float inverse_height_scale;
    float bias, scale;    // displacement_bias, displacement_scale
    std::int64_t map_columns, map_rows;
};

// A map read at (column c, row r), both in cell units from the first cell: lower indices are the
// coordinates truncated toward zero, upper ones the truncated values plus one, both clamped to the
// map; the fractions are measured from the clamped lower indices.
inline float sample_map(const float* m, float c, float r, std::int64_t columns, std::int64_t rows) {
    const mesh_surface::Axis c_axis = mesh_surface::bilinear_axis(c, columns);
    const mesh_surface::Axis r_axis = mesh_surface::bilinear_axis(r, rows);
    const std::int64_t c0 = c_axis.lower, c1 = c_axis.upper, r0 = r_axis.lower, r1 = r_axis.upper;
    const float fc = c_axis.fraction, fr = r_axis.fraction;
    const float low = (1.0f - fc) * m[r0 * columns + c0] + fc * m[r0 * columns + c1];
    const float up = (1.0f - fc) * m[r1 * columns + c0] + fc * m[r1 * columns + c1];
    return low + fr * (up - low);
}

// Blend weights (x, y, z) of a normal: |n_k| / Σ|n| when `Horizontal`, n_k⁴ / Σn⁴ otherwise; all
// zero for a zero normal.
template <bool Horizontal>
inline Vec3 blend_weights(Vec3 n) {
    float wx, wy, wz;
    if constexpr (Horizontal) {
        wx = sycl::fabs(n.x());
        wy = sycl::fabs(n.y());
        wz = sycl::fabs(n.z());
    } else {
        const float x2 = n.x() * n.x(), y2 = n.y() * n.y(), z2 = n.z() * n.z();
        wx = x2 * x2;
        wy = y2 * y2;
        wz = z2 * z2;
    }
    const float sum = Horizontal ? (wy + wx) + wz : (wx + wy) + wz;
    if (!(sum > 0.0f)) return {0.0f, 0.0f, 0.0f};
    const float inverse = 1.0f / sum;
    return {wx * inverse, wy * inverse, wz * inverse};
}

// The displaced vertex in pixels of the (possibly doubled) grid, its height in units of
// width × height_scale pixels. `Horizontal`: pushed in the x–y plane along the horizontal part of
// its normal, made unit length, keeping its height; otherwise pushed along the normal as given.
template <bool Horizontal>
inline Vec3 displaced_vertex(Vec3 v, Vec3 n, const float* map_xy, const float* map_xz, const float* map_yz,
                             const Setup& s) {
    const float x = v.x(), y = v.y(), z = v.z();
    const float across = s.map_scale * s.width;
    const float cx = x * across - 0.5f;
    const float cy = y * across - 0.5f;
    const float ry = (y * s.height) * s.map_scale - 0.5f;
    const float rz = z * across - 0.5f;
    const float v_xy = sample_map(map_xy, cx, ry, s.map_columns, s.map_rows);
    const float v_xz = sample_map(map_xz, cx, rz, s.map_columns, s.map_rows);
    const float v_yz = sample_map(map_yz, cy, rz, s.map_columns, s.map_rows);
    const Vec3 w = blend_weights<Horizontal>(n);
    const float d = (((w.y() * v_xz + w.x() * v_yz) + w.z() * v_xy) + s.bias) * s.scale;
    if constexpr (Horizontal) {
        float l = sycl::sqrt(n.x() * n.x() + n.y() * n.y());
        if (!(l > 0.0f)) l = 1.0f;
        const float inverse = 1.0f / l;
        return {(x + (d * n.x()) * inverse) * s.width, (y + (d * n.y()) * inverse) * s.height,
                z * s.inverse_height_scale};
    } else {
        return {(x + d * n.x()) * s.width, (y + d * n.y()) * s.height, (z + d * n.z()) * s.inverse_height_scale};
    }
}

}  // namespace triplanar
