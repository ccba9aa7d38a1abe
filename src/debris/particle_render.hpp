// A simulated particle made ready for stamping: its footprint in pixels and work items, then the
// rock's height, the slope under it and the base it stands on.
#pragma once

#include "debris/debris_parameters.hpp"
#include "debris/grid_index.hpp"
#include "debris/particles.hpp"
#include "runtime/checked_int.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace debris {

// The whole pixel size t of a rock, below largest_rock_extent whatever the float.
inline std::uint32_t rock_extent(float pixel_size) {
    return sycl::min(checked_int<std::uint32_t>(pixel_size), largest_rock_extent);
}

// Position and size in pixels, and the work items of the rock: (3t + 1)^2, none for a rock of no
// size, and none for one still at its start when resting rocks are not rendered.
inline void set_footprint(const GlobalContext& ctx, const ParticlePos& pos, ParticleRen& ren) {
    const float p = ctx.pixels_per_unit;
    ren.pixel_size = p * pos.w();
    ren.pixel_pos = sycl::float2(p * pos.x(), p * pos.y());
    const std::uint32_t side = 3u * rock_extent(ren.pixel_size) + 1u;
    std::uint32_t count = side * side;
    if (!(ren.pixel_size > 0.0f)) count = 0u;
    if (ctx.params.render_resting == 0u && pos.x() == ren.start_pos.x() && pos.y() == ren.start_pos.y()) count = 0u;
    ren.pixel_count = count;
}

// The rock's height, the slope under it and its base height from five samples of the terrain
// around the particle's pixel; `scale` is world_size / (N x height_range).
inline void set_rock_base(const GlobalContext& ctx, float scale, const float* heights, ParticleRen& ren) {
    const std::uint64_t n = ctx.params.grid_size;
    const std::int64_t last = static_cast<std::int64_t>(n) - 1;
    const std::int64_t r = static_cast<std::int64_t>(rock_extent(ren.pixel_size)) + 1;
    // A position saturated far outside the grid is first drawn in to the grid's reach, r beyond
    // its border, so that adding and subtracting r stays inside 64 bits; the clamped samples are
    // the same as those of the unclamped position.
    const auto within_reach = [last, r](float v) {
        return sycl::clamp(checked_int<std::int64_t>(v), -r, last + r);
    };
    const std::int64_t px = within_reach(ren.pixel_pos.x());
    const std::int64_t py = within_reach(ren.pixel_pos.y());
    const auto clamp = [last](std::int64_t v) { return sycl::clamp(v, std::int64_t{0}, last); };
    const std::int64_t x0 = clamp(px - r), x1 = clamp(px + r), y0 = clamp(py - r), y1 = clamp(py + r);
    const std::int64_t cx = clamp(px), cy = clamp(py);
    const float a = heights[cell_of(x0, y0, n)], b = heights[cell_of(x1, y0, n)];
    const float c = heights[cell_of(x0, y1, n)], d = heights[cell_of(x1, y1, n)];
    const float e = heights[cell_of(cx, cy, n)];

    // A footprint clamped to no width (a particle at or beyond the border) counts one pixel.
    const float ex = static_cast<float>(sycl::max<std::int64_t>(x1 - x0, 1));
    const float ey = static_cast<float>(sycl::max<std::int64_t>(y1 - y0, 1));
    const sycl::float2 slope(0.45f * ((b + d) - (a + c)) / ex, 0.45f * ((c + d) - (a + b)) / ey);
    const float slope_length = sycl::sqrt(slope.x() * slope.x() + slope.y() * slope.y());

    const float twist = (b + c) - (a + d);
    ren.rock_height = ren.pixel_size * (0.3f - 0.1f * ren.relative_size) * scale /
                      (1.0f + 0.16667f * sycl::fabs(twist) * ctx.slope_factor);
    const float highest = sycl::fmax(sycl::fmax(sycl::fmax(a, b), sycl::fmax(c, d)), e);
    const float lowest = sycl::fmin(sycl::fmin(sycl::fmin(a, b), sycl::fmin(c, d)), e);
    const float roughness = 0.5f * (highest + lowest) - 0.2f * (a + b + c + d + e);
    ren.base_height = e - 0.25f * sycl::fabs(roughness);
    if (slope_length == 0.0f) {
        ren.slope = sycl::float2(1e-24f, 0.0f);
        ren.slope_length = 1e-24f;
    } else {
        ren.slope = slope;
        ren.slope_length = slope_length;
    }
}

}  // namespace debris
