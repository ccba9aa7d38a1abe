// The fractal gradient noise of the two warp tables that roughen the rocks.
#pragma once

#include <sycl/sycl.hpp>

#include <cstdint>

namespace debris {

// Rows and columns of a warp table.
inline constexpr std::size_t warp_rows = 512;
inline constexpr std::size_t warp_columns = 256;

namespace warp_detail {
inline float mod289(float w) { return w - sycl::floor(w * 0.0034602077f) * 289.0f; }
inline float permute(float w) { return mod289((34.0f * w + 10.0f) * w); }
inline float fract(float w) { return w - sycl::floor(w); }

// The corner (cx, cy)'s scaled gradient dotted with the offset (ox, oy).
inline float corner(float cx, float cy, float ox, float oy) {
    const float h = permute(permute(mod289(cx)) + mod289(cy));
    float gx = 2.0f * fract(h * 0.024390243f) - 1.0f;
    const float gy = sycl::fabs(gx) - 0.5f;
    gx = gx - sycl::floor(gx + 0.5f);
    const float k = 1.7928429f - 0.8537347f * (gx * gx + gy * gy);
    return (gx * k) * ox + (gy * k) * oy;
}

inline float fade(float t) { return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f); }
}  // namespace warp_detail

// Two-dimensional gradient noise with a permutation polynomial over 289 values; 0 at every
// lattice point, roughly within [-1, 1] elsewhere.
inline float gradient_noise(sycl::float2 p) {
    using namespace warp_detail;
    const float x0 = sycl::floor(p.x()), y0 = sycl::floor(p.y());
    const float x1 = x0 + 1.0f, y1 = y0 + 1.0f;
    const float fx = p.x() - x0, fy = p.y() - y0;
    const float a = corner(x0, y0, fx, fy);
    const float b = corner(x1, y0, fx - 1.0f, fy);
    const float c = corner(x0, y1, fx, fy - 1.0f);
    const float d = corner(x1, y1, fx - 1.0f, fy - 1.0f);
    const float u = fade(fx), v = fade(fy);
    const float top = a + u * (b - a);
    const float bottom = c + u * (d - c);
    return 2.3f * (top + v * (bottom - top));
}

// Cell (row, column) of the warp table with seed `seed` and `columns` columns: six octaves of
// gradient noise, weighted 0.8, 0.8, 0.4, 0.2, 0.1, 0.05, unclamped.
inline float warp_noise_cell(std::uint32_t row, std::uint32_t column, std::uint32_t seed, float columns) {
    const float f = 6.0f / columns;
    float o[6];
    float frequency = f;
    for (std::uint32_t k = 0; k < 6; ++k) {
        const std::uint32_t x = column + k * (seed + 7u);
        const std::uint32_t y = row + k * (seed + 3u);
        o[k] = gradient_noise(sycl::float2(frequency * static_cast<float>(x), frequency * static_cast<float>(y)));
        frequency = frequency * 2.0f;
    }
    return 0.8f * (o[0] + o[1]) + 0.4f * o[2] + 0.2f * o[3] + 0.1f * o[4] + 0.05f * o[5];
}

}  // namespace debris
