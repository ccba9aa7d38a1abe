// The per-cell arithmetic of the dune model, callable in kernels and in the plain loops alike:
// transport direction and wind exposure, saltation with its bilinear deposit, the layer
// update, the avalanche and the output map's particles. Grids are row-major float arrays of
// `cols` columns; sums that many cells build at once go through atomic float additions.
#pragma once

#include "random/xorshift.hpp"

#include <sycl/sycl.hpp>

#include <cmath>
#include <cstdint>

namespace arrakis {

using random_helpers::nonzero_state;
using random_helpers::unit_bits;
using random_helpers::xorshift32;

// v added to *target by an atomic float addition, relaxed, of device scope.
inline void atomic_add(float& target, float v) {
    sycl::atomic_ref<float, sycl::memory_order::relaxed, sycl::memory_scope::device,
                     sycl::access::address_space::global_space>(target)
        .fetch_add(v);
}

// A draw's integer as the nearest float, before any scaling.
inline float draw(std::uint32_t state) { return static_cast<float>(unit_bits(state)); }

// The flat index of the cell that contains (px, py), both coordinates truncated.
inline std::uint32_t cell_at(float px, float py, std::uint32_t cols) {
    return static_cast<std::uint32_t>(py) * cols + static_cast<std::uint32_t>(px);
}

// (p + step + extent) mod extent: one move with periodic wrap into [0, extent). Below two
// extents the remainder is a or a - extent, which the subtraction forms exactly (a and extent
// are within a factor of two), so it equals the library remainder without its cost.
inline float wrapped(float p, float step, float extent) {
    const float a = p + step + extent;
    if (a >= 0.0f && a < extent) return a;
    if (a >= extent && a < 2.0f * extent) return a - extent;
    const float r = sycl::fmod(a, extent);
    return r < 0.0f ? r + extent : r;
}

// The unit direction in which sand leaves a cell: the wind turned away from the rising smoothed
// surface. b is the blurred height; ym, y, yp are the offsets of the rows above, of and below the
// cell and xm, x, xp its columns, clamped to the grid by the caller. A cell whose v = wind - g is
// zero or not finite has no direction: (0, 0).
inline sycl::float2 transport_direction(const float* b, std::int64_t ym, std::int64_t y, std::int64_t yp,
                                        std::int64_t xm, std::int64_t x, std::int64_t xp, float inv_cell_size,
                                        sycl::float2 wind) {
    const float sx = 3.0f * (b[ym + xp] - b[ym + xm]) + 10.0f * (b[y + xp] - b[y + xm]) + 3.0f * (b[yp + xp] - b[yp + xm]);
    const float sy = 3.0f * (b[yp + xm] - b[ym + xm]) + 10.0f * (b[yp + x] - b[ym + x]) + 3.0f * (b[yp + xp] - b[ym + xp]);
    float gx = sx * inv_cell_size * 0.03125f;
    float gy = sy * inv_cell_size * 0.03125f;
    // A slope vector longer than 6 is scaled to length 6.
    const float quarter = sycl::sqrt(gx * gx + gy * gy) * 0.25f;
    if (quarter > 1.5f) {
        const float shrink = 1.5f / quarter;
        gx = gx * shrink;
        gy = gy * shrink;
    }
    const float vx = wind.x() - gx;
    const float vy = wind.y() - gy;
    const float length = sycl::sqrt(vx * vx + vy * vy);
    if (!(length > 0.0f && length < INFINITY)) return sycl::float2(0.0f, 0.0f);
    return sycl::float2(vx / length, vy / length);
}

// How much of the wind reaches cell (y, x), from 1 in the open to 0 in the lee: the steepest
// rise per step met on a walk of 16 unit steps against the direction field, with periodic wrap.
inline float exposure_at(const float* height, const float* wind_x, const float* wind_y, std::uint32_t x,
                         std::uint32_t y, std::uint32_t cols, sycl::float2 extent, float cell_size) {
    const std::uint32_t i = y * cols + x;
    const float h0 = height[i];
    float px = static_cast<float>(x) + 0.5f;
    float py = static_cast<float>(y) + 0.5f;
    std::uint32_t c = i;
    float m = 0.0f;
    for (int j = 1; j <= 16; ++j) {
        px = wrapped(px, -wind_x[c], extent.x());
        py = wrapped(py, -wind_y[c], extent.y());
        c = cell_at(px, py, cols);
        m = sycl::max(m, (height[c] - h0) / static_cast<float>(j));
    }
    const float low = 0.1f * cell_size;
    const float mc = sycl::max(sycl::min(m, 0.27f * cell_size), low);
    return (low - mc) / ((0.27f - 0.1f) * cell_size) + 1.0f;
}

// Adds amount to the four cells around `position` with bilinear weights relative to the cell
// centres, clamped to the grid (no wrap); size is (columns, rows), at least 2 x 2.
inline void atomic_add_bilinear(float* grid, sycl::vec<unsigned, 2> size, sycl::float2 position, float amount) {
    const std::int32_t w = static_cast<std::int32_t>(size.x());
    const std::int32_t h = static_cast<std::int32_t>(size.y());
    const float qx = position.x() - 0.5f;
    const float qy = position.y() - 0.5f;
    const std::int32_t ix = sycl::min(sycl::max(static_cast<std::int32_t>(sycl::floor(qx)), 0), w - 2);
    const std::int32_t iy = sycl::min(sycl::max(static_cast<std::int32_t>(sycl::floor(qy)), 0), h - 2);
    const float fx = sycl::min(sycl::max(qx - static_cast<float>(ix), 0.0f), 1.0f);
    const float fy = sycl::min(sycl::max(qy - static_cast<float>(iy), 0.0f), 1.0f);
    const float a = sycl::fma(-fx, amount, amount);
    const float b = fx * amount;
    float* row = grid + static_cast<std::uint32_t>(iy) * static_cast<std::uint32_t>(w) + static_cast<std::uint32_t>(ix);
    atomic_add(row[0], sycl::fma(-fy, a, a));
    atomic_add(row[1], sycl::fma(-fy, b, b));
    atomic_add(row[w], a * fy);
    atomic_add(row[w + 1], b * fy);
}

// The sand a cell lifts: at most half a cell spacing at full exposure, never more than it holds.
inline float lifted_amount(float sand, float cell_size, float exposure) {
    return sycl::min(sand, sycl::max(0.0f, 0.5f * cell_size * exposure));
}

// The scales of the saltation draws: 0.6, 0.99 and 20 times 2^-32.
inline constexpr float strength_scale = 1.3969839e-10f;
inline constexpr float start_scale = 2.3050234e-10f;
inline constexpr float long_hop_scale = 4.6566129e-9f;

// One grain from cell (y, x): removes amount there, hops up to 16 times along the direction
// field while it lands on fully exposed cells, and deposits amount where it stops.
inline void saltation(std::uint32_t x, std::uint32_t y, const float* exposure, float* delta,
                      sycl::vec<unsigned, 2> size, sycl::float2 extent, float amount, std::int32_t step,
                      const float* wind_x, const float* wind_y) {
    const std::uint32_t w = size.x();
    const std::uint32_t h = size.y();
    const std::uint32_t s1 = xorshift32(nonzero_state(static_cast<std::uint32_t>(step) * w * h + y * w + x));
    const std::uint32_t s2 = xorshift32(s1);
    const std::uint32_t s3 = xorshift32(s2);
    const std::uint32_t s4 = xorshift32(s3);
    const std::uint32_t s5 = xorshift32(s4);
    const std::uint32_t s6 = xorshift32(s5);
    atomic_add(delta[y * w + x], -amount);

    const float strength = sycl::fma(draw(s1), strength_scale, 0.4f);
    // A jitter of length 0.25; the two draws are never both 0.5, so its length is never 0.
    const float ja = sycl::fma(draw(s2), random_helpers::two_to_minus_32, -0.5f);
    const float jb = sycl::fma(draw(s3), random_helpers::two_to_minus_32, -0.5f);
    const float jlength = sycl::sqrt(sycl::fma(ja, ja, jb * jb));
    const float jx = ja * 0.25f / jlength;
    const float jy = jb * 0.25f / jlength;
    float px = sycl::fma(draw(s4), start_scale, static_cast<float>(x));
    float py = sycl::fma(draw(s5), start_scale, static_cast<float>(y));
    const float long_hop = draw(s6) * long_hop_scale;

    std::uint32_t c = y * w + x;
    bool flying = true;
    for (int hop = 0; hop < 16; ++hop) {
        if (!flying) continue;
        const float e = exposure[c];
        const float stretch = e == 0.0f ? long_hop : 1.0f;
        const float vx = sycl::fma(wind_x[c], strength, jx) * stretch;
        const float vy = sycl::fma(wind_y[c], strength, jy) * stretch;
        px = wrapped(px, vx, extent.x());
        py = wrapped(py, vy, extent.y());
        c = cell_at(px, py, w);
        if (e < 1.0f) flying = false;
    }
    atomic_add_bilinear(delta, size, sycl::float2(px, py), amount);
}

// Folds the pass's transfer into the sand, the surface onto the ground, and clears the transfer.
inline void update_layers(std::uint32_t i, float* sand, float* delta, float* height, const float* bedrock) {
    const float s = delta[i] + sand[i];
    sand[i] = s;
    height[i] = s + bedrock[i];
    delta[i] = 0.0f;
}

// Sand sliding from cell (y, x) to its lower neighbours: the neighbours whose drop (diagonals
// scaled by 0.7071) exceeds the threshold share the amount by weight; the cell gives at most
// `available`, half of it when `halve` is set. Only atomic additions into delta.
inline void avalanche(std::uint32_t x, std::uint32_t y, const float* height, float* delta, std::int32_t width,
                      std::int32_t rows, float center_height, float threshold, bool halve, float available) {
    constexpr int dxs[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    constexpr int dys[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    float weights[8];
    float sum = 0.0f;
    float peak = 0.0f;
    for (int n = 0; n < 8; ++n) {
        weights[n] = 0.0f;
        const std::int32_t nx = static_cast<std::int32_t>(x) + dxs[n];
        const std::int32_t ny = static_cast<std::int32_t>(y) + dys[n];
        if (nx < 0 || nx >= width || ny < 0 || ny >= rows) continue;
        float d = center_height - height[ny * width + nx];
        if (dxs[n] != 0 && dys[n] != 0) d = d * 0.7071f;
        const float s = d > threshold ? d : 0.0f;
        const float wt = sycl::fma(sycl::max(s - threshold, 0.0f), 0.4f, sycl::max(s, 0.0f) * 0.6f);
        weights[n] = wt;
        sum = sum + wt;
        peak = sycl::max(peak, wt);
    }
    float amount = 0.0f;
    if (sum > 0.0f) {
        amount = sycl::min(peak / (peak / sum + 1.0f), available);
        if (halve) amount = amount * 0.5f;
        for (int n = 0; n < 8; ++n) {
            if (!(weights[n] > 0.0f)) continue;
            const std::int32_t nx = static_cast<std::int32_t>(x) + dxs[n];
            const std::int32_t ny = static_cast<std::int32_t>(y) + dys[n];
            atomic_add(delta[ny * width + nx], amount * weights[n] / sum);
        }
    }
    atomic_add(delta[y * static_cast<std::uint32_t>(width) + x], -amount);
}

// Where particle `id` of the output map starts: a uniform position over the grid, which may
// lie on the far edge (x = cols or y = rows); its first cell is held inside the grid.
struct ParticleStart {
    float x, y;
    std::uint32_t cell;
};

inline ParticleStart particle_start(std::uint32_t id, std::uint32_t cols, std::uint32_t rows) {
    const std::uint32_t s1 = xorshift32(nonzero_state(id));
    const std::uint32_t s2 = xorshift32(s1);
    const float x = draw(s1) * random_helpers::two_to_minus_32 * static_cast<float>(cols);
    const float y = draw(s2) * random_helpers::two_to_minus_32 * static_cast<float>(rows);
    const std::uint32_t cx = sycl::min(static_cast<std::uint32_t>(x), cols - 1u);
    const std::uint32_t cy = sycl::min(static_cast<std::uint32_t>(y), rows - 1u);
    return {x, y, cy * cols + cx};
}

// The weight of step i of a path: a tent from 0 at the start to 0.7 halfway.
inline float tent_weight(std::int32_t i, float half, float scale) {
    return (0.7f * scale) * (half - sycl::fabs(half - static_cast<float>(i)));
}

// Particle `id` of the output map: trace_steps unit moves along the direction field with
// periodic wrap, each followed by a deposit of its tent weight.
inline void trace_particle(std::uint32_t id, std::uint32_t cols, std::uint32_t rows, sycl::vec<unsigned, 2> size,
                           std::uint32_t trace_steps, const float* wind_x, const float* wind_y, sycl::float2 extent,
                           float half, float scale, float* output) {
    ParticleStart p = particle_start(id, cols, rows);
    for (std::uint32_t i = 0; i < trace_steps; ++i) {
        p.x = wrapped(p.x, wind_x[p.cell], extent.x());
        p.y = wrapped(p.y, wind_y[p.cell], extent.y());
        p.cell = cell_at(p.x, p.y, cols);
        atomic_add_bilinear(output, size, sycl::float2(p.x, p.y), tent_weight(static_cast<std::int32_t>(i), half, scale));
    }
}

}  // namespace arrakis
