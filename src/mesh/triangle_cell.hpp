// The arithmetic of one triangle and one cell, shared by every rasterizer (kernels and plain
// loops alike): the depth at a cell centre on the slightly grown triangle, the triangle's random
// id, and the box of cells a triangle is counted and walked over.
#pragma once

#include "mesh/mesh_records.hpp"
#include "random/xorshift.hpp"
#include "runtime/checked_int.hpp"
#include "runtime/float_maximum.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace mesh_rasterizer {

// The depth of a point outside a triangle: the negative of the largest float.
inline constexpr float outside_depth = -3.4028235e38f;

struct Point2 {
    float x, y;
};

// The triangle a, b, c grown by 1.005 about its centroid, with what the weights of any point
// need: the grown corner A, the edges e = C − A and f = B − A, their dot products and the
// reciprocal of the determinant. The heights are the corners' own.
struct GrownTriangle {
    Point2 a, e, f;
    float d00, d01, d11, q;
    float za, zb, zc;
};

inline GrownTriangle grow_triangle(Point2 a, float za, Point2 b, float zb, Point2 c, float zc) {
    constexpr float third = 0.33333334f;
    constexpr float growth = 1.005f;
    const Point2 m{((a.x + b.x) + c.x) * third, ((a.y + b.y) + c.y) * third};
    const Point2 ga{m.x + growth * (a.x - m.x), m.y + growth * (a.y - m.y)};
    const Point2 gb{m.x + growth * (b.x - m.x), m.y + growth * (b.y - m.y)};
    const Point2 gc{m.x + growth * (c.x - m.x), m.y + growth * (c.y - m.y)};
    GrownTriangle g;
    g.a = ga;
    g.e = {gc.x - ga.x, gc.y - ga.y};
    g.f = {gb.x - ga.x, gb.y - ga.y};
    g.d00 = g.e.x * g.e.x + g.e.y * g.e.y;
    g.d01 = g.e.x * g.f.x + g.e.y * g.f.y;
    g.d11 = g.f.x * g.f.x + g.f.y * g.f.y;
    g.q = 1.0f / (g.d00 * g.d11 - g.d01 * g.d01);
    g.za = za;
    g.zb = zb;
    g.zc = zc;
    return g;
}

// Barycentric weights of p on the grown triangle: w of A, v of B, u of C (no inside test).
struct Weights {
    float w, v, u;
};

inline Weights weights_at(const GrownTriangle& g, Point2 p) {
    const Point2 d{p.x - g.a.x, p.y - g.a.y};
    const float d02 = g.e.x * d.x + g.e.y * d.y;
    const float d12 = g.f.x * d.x + g.f.y * d.y;
    const float u = (g.d11 * d02 - g.d01 * d12) * g.q;
    const float v = (g.d00 * d12 - g.d01 * d02) * g.q;
    return {1.0f - (u + v), v, u};
}

// The height at p interpolated from the corners' own heights, or outside_depth when p lies
// outside the grown triangle or a weight is not a number. A point on its edge is inside.
inline float depth_at(const GrownTriangle& g, Point2 p) {
    const Weights k = weights_at(g, p);
    if (!(k.w >= 0.0f) || !(k.v >= 0.0f) || !(k.u >= 0.0f)) return outside_depth;
    return k.w * g.za + (k.u * g.zc + k.v * g.zb);
}

inline float interpolate_triangle_depth(Point2 a, float za, Point2 b, float zb, Point2 c, float zc, Point2 p) {
    return depth_at(grow_triangle(a, za, b, zb, c, zc), p);
}

// A random value in [0, 1] that marks triangle t (the xorshift draw seeded with t).
inline float triangle_random_id(std::uint32_t t) {
    return random_helpers::unit_float(random_helpers::xorshift32(random_helpers::nonzero_state(t)));
}

// The centre of cell (px, py).
inline Point2 cell_centre(std::int64_t px, std::int64_t py) {
    return {static_cast<float>(px) + 0.5f, static_cast<float>(py) + 0.5f};
}

// A triangle as the rasterizers read it from the vertex and triangle arrays.
struct TriangleCorners {
    Point2 p[3];
    float z[3];
};

inline TriangleCorners corners_of(const Vector* vertices, const Triangle& triangle) {
    TriangleCorners c;
    for (int k = 0; k < 3; ++k) {
        const Vector& v = vertices[triangle.vertex[k]];
        c.p[k] = {v.x, v.y};
        c.z[k] = v.z;
    }
    return c;
}

inline GrownTriangle grow_triangle(const TriangleCorners& c) {
    return grow_triangle(c.p[0], c.z[0], c.p[1], c.z[1], c.p[2], c.z[2]);
}

inline float smallest_x(const TriangleCorners& c) { return sycl::fmin(sycl::fmin(c.p[0].x, c.p[1].x), c.p[2].x); }
inline float largest_x(const TriangleCorners& c) { return sycl::fmax(sycl::fmax(c.p[0].x, c.p[1].x), c.p[2].x); }
inline float smallest_y(const TriangleCorners& c) { return sycl::fmin(sycl::fmin(c.p[0].y, c.p[1].y), c.p[2].y); }
inline float largest_y(const TriangleCorners& c) { return sycl::fmax(sycl::fmax(c.p[0].y, c.p[1].y), c.p[2].y); }

// Counts are 32-bit: the cap never exceeds 2^32 − 1.
inline constexpr std::uint64_t largest_cap = 0xFFFFFFFFull;

// The cells of a box too large to draw: trunc(max_side)², at most largest_cap.
inline std::uint64_t cell_cap(float max_side) {
    const std::int64_t side = checked_int<std::int32_t>(max_side);
    const std::uint64_t square = static_cast<std::uint64_t>(side * side);
    return square < largest_cap ? square : largest_cap;
}

// The cells counted for a triangle: its box from the floor of the smallest to the ceiling of the
// largest corner coordinate, in 64 bits; 0 when the box holds `cap` cells or more. Conversions
// saturate, so a NaN corner counts one cell and an infinite one none.
inline std::uint32_t counted_cells(const TriangleCorners& c, std::uint64_t cap) {
    const std::int64_t x0 = checked_int<std::int32_t>(sycl::floor(smallest_x(c)));
    const std::int64_t y0 = checked_int<std::int32_t>(sycl::floor(smallest_y(c)));
    const std::int64_t x1 = checked_int<std::int32_t>(sycl::ceil(largest_x(c)));
    const std::int64_t y1 = checked_int<std::int32_t>(sycl::ceil(largest_y(c)));
    const auto columns = static_cast<std::uint64_t>(x1 - x0 + 1);  // at least 1
    const auto rows = static_cast<std::uint64_t>(y1 - y0 + 1);
    if (columns >= cap || rows >= cap) return 0;
    const std::uint64_t cells = columns * rows;  // below 2^64: both factors are below 2^32
    return cells < cap ? static_cast<std::uint32_t>(cells) : 0u;
}

// How a triangle's counted items are laid out: rows of `columns` cells from the corner
// (trunc of the smallest x, trunc of the smallest y); the surplus of the floor-to-ceiling count
// runs on into rows below.
struct CellWalk {
    std::int64_t x0, y0, columns;

    // The cell of the triangle's item `local`.
    std::int64_t column_of(std::uint64_t local) const {
        return x0 + static_cast<std::int64_t>(local % static_cast<std::uint64_t>(columns));
    }
    std::int64_t row_of(std::uint64_t local) const {
        return y0 + static_cast<std::int64_t>(local / static_cast<std::uint64_t>(columns));
    }
};

inline CellWalk cell_walk(const TriangleCorners& c) {
    const std::int64_t x0 = checked_int<std::int32_t>(smallest_x(c));
    const std::int64_t y0 = checked_int<std::int32_t>(smallest_y(c));
    const std::int64_t x1 = checked_int<std::int32_t>(largest_x(c));
    return {x0, y0, x1 - x0 + 1};
}

// The grids one draw writes, as plain pointers (null: not written), and their extents.
struct DrawTarget {
    float* heights;
    float* ids;
    unsigned* triangle_index;
    std::int64_t width, height;
};

// Draws cell (px, py) of triangle t: nothing outside the grid or outside the grown triangle.
// DepthTest: the height goes in by atomic maximum and only the winning draw stores the id and
// index (relaxed atomic stores); otherwise plain stores.
template <bool DepthTest, bool WriteIds, bool WriteHeights, bool WriteTriangleIndex>
inline void draw_cell(const DrawTarget& target, const GrownTriangle& g, std::uint32_t t, std::int64_t px,
                      std::int64_t py) {
    if (px < 0 || py < 0 || px >= target.width || py >= target.height) return;
    const float z = depth_at(g, cell_centre(px, py));
    if (!(z > outside_depth)) return;
    const std::int64_t i = px + target.width * py;
    if constexpr (DepthTest) {
        if (!device_atomic::exchange_max(target.heights[i], z)) return;
        if constexpr (WriteIds) {
            if (target.ids != nullptr) device_atomic::store_relaxed(target.ids[i], triangle_random_id(t));
        }
        if constexpr (WriteTriangleIndex) device_atomic::store_relaxed(target.triangle_index[i], unsigned{t});
    } else {
        if constexpr (WriteHeights) target.heights[i] = z;
        if constexpr (WriteIds) {
            if (target.ids != nullptr) target.ids[i] = triangle_random_id(t);
        }
        if constexpr (WriteTriangleIndex) target.triangle_index[i] = t;
    }
}

}  // namespace mesh_rasterizer
