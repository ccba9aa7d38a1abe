// A height grid seen as a surface in pixel units: its normals by the 3-10-3 stencil and rays
// followed to it. x and y are grid coordinates in cells, cell (row, column) centred at
// (column + 0.5, row + 0.5); heights are the grid's values times a scale in pixels.
// Device code: plain functions usable inside kernels and in host tests.
#pragma once

#include "lighting/surface_cell.hpp"
#include "mesh/bilinear_axis.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>
#include <limits>

namespace mesh_surface {

using Vec3 = sycl::vec<float, 3>;

// The upward unit normal of a cell from its eight neighbours (clamped at the border), with
// k = 32 / (grid width × height scale): (−gx, gy, k) / |(gx, gy, k)|; the second component
// points along increasing rows.
inline Vec3 global_normal(const lighting::Neighbours& a, float k) {
    const float gx = 10.0f * (a.e - a.w) + 3.0f * (((a.ne + a.se) - a.nw) - a.sw);
    const float gy = 10.0f * (a.n - a.s) + 3.0f * (((a.nw + a.ne) - a.sw) - a.se);
    const float length = sycl::sqrt((gx * gx + gy * gy) + k * k);
    return {-gx / length, gy / length, k / length};
}

// The grid's value at (x, y) in cell units, blended bilinearly between the four nearest cell
// centres (each row by the column fraction, then the rows by the row fraction).
inline float sample_heights(const float* h, float x, float y, std::int64_t width, std::int64_t height) {
    const Axis c = bilinear_axis(x - 0.5f, width);
    const Axis r = bilinear_axis(y - 0.5f, height);
    const float* low = h + r.lower * width;
    const float* up = h + r.upper * width;
    const float top = (1.0f - c.fraction) * low[c.lower] + c.fraction * low[c.upper];
    const float bottom = (1.0f - c.fraction) * up[c.lower] + c.fraction * up[c.upper];
    return (1.0f - r.fraction) * top + r.fraction * bottom;
}

// Most whole steps a ray takes before it gives up: enough to cross the grid from corner to corner
// with directions down to a quarter of a cell per step.
inline std::uint64_t march_cap(std::int64_t width, std::int64_t height) {
    return 4 * static_cast<std::uint64_t>(width + height) + 64;
}

// Follows the ray from p along d (against d when p lies above the surface) by whole steps of d
// until it crosses the surface, then bisects 32 times; returns the crossing. A ray that leaves the
// box [0, W − 1] × [0, H − 1] first returns p + tmax · d, with tmax where it leaves (a zero component
// of d bounds nothing); a ray that takes more than `march_cap` steps returns p.
inline Vec3 intersect_heightmap(const float* heights, const Vec3& p, Vec3 d, const sycl::int2& size, float scale) {
    const std::int64_t width = size.x(), height = size.y();
    const float px = p.x(), py = p.y(), pz = p.z();
    const auto surface = [&](float x, float y) { return sample_heights(heights, x, y, width, height) * scale; };
    float side = -1.0f;
    if (pz > surface(px, py)) {
        d = Vec3(-d.x(), -d.y(), -d.z());
        side = 1.0f;
    }
    const float dx = d.x(), dy = d.y(), dz = d.z();
    const auto above = [&](float t) {  // f(t): positive while the ray is on its starting side
        return side * ((pz + dz * t) - surface(px + dx * t, py + dy * t));
    };
    const auto bound = [](float from, float last, float step) {
        return step == 0.0f ? std::numeric_limits<float>::infinity() : sycl::fmax((last - from) / step, -from / step);
    };
    const float tx = bound(px, static_cast<float>(size.x() - 1), dx);
    const float ty = bound(py, static_cast<float>(size.y() - 1), dy);
    const float tmax = sycl::fmin(tx, ty);

    const std::uint64_t cap = march_cap(width, height);
    float t = 0.0f, t_prev = 0.0f;
    for (std::uint64_t steps = 0;; ++steps) {
        if (t >= tmax) return {px + tmax * dx, py + tmax * dy, pz + tmax * dz};
        if (steps == cap) return p;
        t_prev = t;
        t = t + 1.0f;
        if (!(above(t) > 0.0f)) break;
    }
    for (int i = 0; i < 32; ++i) {
        const float mid = (t_prev + t) * 0.5f;
        if (above(mid) > 0.0f)
            t_prev = mid;
        else
            t = mid;
    }
    const float hit = (t_prev + t) * 0.5f;
    return {px + hit * dx, py + hit * dy, pz + hit * dz};
}

}  // namespace mesh_surface
