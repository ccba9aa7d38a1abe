// The rounded rock: a dome whose outline is warped by value noise and the two warp tables,
// compressed along the slope and set onto the terrain's local plane.
#pragma once

#include "debris/grid_index.hpp"
#include "debris/rock_pixel.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace noise {

namespace value_detail {
inline float fract(float x) { return x - sycl::floor(x); }

// Hashes a lattice corner to a value in [0, 1), since the result is taken through fract.
inline float corner_hash(float cx, float cy) {
    float rx = fract(0.1031f * cx), ry = fract(0.1031f * cy), rz = fract(0.1031f * cx);
    const float e = rx * (ry + 33.33f) + ry * (rz + 33.33f) + rz * (rx + 33.33f);
    rx = rx + e;
    ry = ry + e;
    rz = rz + e;
    return fract((rx + ry) * rz);
}

// Quintic 6t^5 - 15t^4 + 10t^3: 0 at t = 0, 1 at t = 1, 0.5 at t = 0.5, with flat first and second
// derivatives at both ends, so blends meet smoothly across cells.
inline float fade(float t) { return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f); }
inline float mix(float a, float b, float f) { return a + (b - a) * f; }
}  // namespace value_detail

// Value noise of a point, in [-1, 1]: hashed lattice values blended with the quintic fade.
inline float value(sycl::float2 p) {
    using namespace value_detail;
    const float ix = sycl::floor(p.x()), iy = sycl::floor(p.y());
    const float fx = fade(p.x() - ix), fy = fade(p.y() - iy);
    const float bottom = mix(corner_hash(ix, iy), corner_hash(ix + 1.0f, iy), fx);
    const float top = mix(corner_hash(ix, iy + 1.0f), corner_hash(ix + 1.0f, iy + 1.0f), fx);
    // The blend lies in [0, 1] and is mapped to [-1, 1]; at a lattice point (fx = fy = 0) it
    // returns 2 x corner_hash(ix, iy) - 1.
    return 2.0f * mix(bottom, top, fy) - 1.0f;
}

}  // namespace noise

namespace debris {

// Stamps one work item of the rounded rocks; `scale` is world_size / (N x height_range).
inline void stamp_rounded_pixel(const RockPixel& q, const ParticleRen& ren, float scale, const StampTargets& to) {
    const std::uint64_t columns = to.columns;
    const float w = q.w;
    // Stretching the along offset by 1 + 0.55 x ratio (1.55 at ratio 1) shortens the rock along
    // the slope.
    const float along = q.along * (1.0f + 0.55f * q.ratio);
    // Seeded by the rock's identity, so every work item of one rock draws the same six values:
    // e[0] to e[3] shift the noise, e[4] the table row, e[5] is the debris value.
    RockStream stream(ren.random_id);
    float e[6];
    for (float& value : e) value = stream.next();
    const float va = noise::value(sycl::float2(1.5f * q.across / w + 100.0f * e[1], 1.5f * along / w + 100.0f * e[0]));
    const float vb = noise::value(sycl::float2(1.5f * q.across / w + 100.0f * e[3], 1.5f * along / w + 100.0f * e[2]));

    const float wf = static_cast<float>(columns), last_column = static_cast<float>(columns - 1);
    const float centre = static_cast<float>(columns >> 1);
    const std::int64_t q_column = clamped_index(sycl::clamp(wf * q.across / w + centre, 0.0f, last_column),
                                                static_cast<std::int64_t>(columns) - 1);
    const std::int64_t q_row = clamped_index(7.0f * wf * e[4] + sycl::clamp(wf * along / w + centre, 0.0f, last_column),
                                             2 * static_cast<std::int64_t>(columns) - 1);
    const std::size_t t = cell_of(q_column, q_row, columns);
    const float ta = to.noise_a[t], tb = to.noise_b[t];

    const float x = ren.pixel_pos.x(), y = ren.pixel_pos.y();
    // Turns the (along, across) offset back into grid axes and displaces it by up to about 0.1 w
    // of table and value noise.
    const float wx = x + along * q.d.x() - q.across * q.d.y() + 0.1f * w * (0.7f * ta + va);
    const float wy = y + along * q.d.y() + q.across * q.d.x() + 0.1f * w * (0.7f * tb + vb);
    const float rho2 = ((x - wx) * (x - wx) + (y - wy) * (y - wy)) / (0.1f * (w * w));
    // rho2 reaches 1 at radius sqrt(0.1) x w; cells beyond it get -10, far under the dome's 0 to
    // 1.
    const float dome = rho2 <= 1.0f ? sycl::sqrt(1.0f - rho2) : -10.0f;
    const float h = dome + 0.13f * (ta + tb);
    // Relative size 0 gives 0.3 w x scale, relative size 1 gives 0.2.
    const float hs = (0.3f - 0.1f * ren.relative_size) * w * scale;
    // At ratio 0 this is hs x h plus the base height plus the terrain plane's tilt at the warped
    // point.
    const float z = hs * (1.0f + 0.7f * q.ratio) * (h * (1.0f + 0.5f * q.ratio) - 0.5f * q.ratio) + ren.base_height +
                    ren.slope.x() * (wx - x) + ren.slope.y() * (wy - y);
    stamp(to.heights, to.debris, to.n, q.px, q.py, z, e[5]);
}

}  // namespace debris
