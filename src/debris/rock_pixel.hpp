// The per-pixel work item of a rock stamping: which particle a work item belongs to, which cell
// of the particle's footprint it covers, that cell's offset in the slope's frame, and the stamp.
#pragma once

#include "debris/grid_index.hpp"
#include "debris/particle_render.hpp"
#include "debris/particles.hpp"
#include "random/xorshift.hpp"
#include "runtime/float_maximum.hpp"
#include "runtime/prefix_work.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace debris {

// A rock's stream of draws, starting at its random identity (0 replaced).
struct RockStream {
    std::uint32_t state;

    explicit RockStream(std::uint32_t seed) : state(random_helpers::nonzero_state(seed)) {}
    float next() {
        state = random_helpers::xorshift32(state);
        return random_helpers::unit_float(state);
    }
};

struct RockPixel {
    std::size_t particle;  // in the batch's buffers
    float w;               // the rock's size in pixels
    float px, py;          // the cell's corner, unrounded
    float along, across;   // the cell centre's offset from the particle, along and across the slope
    sycl::float2 d;        // the unit slope vector, uphill
    float ratio;           // slope length / scale
};

// Work item `item` of the stamping of particles first to first + n - 1, whose items start at
// `offset` of the running sums `sums`.
inline RockPixel rock_pixel(const prefix_work::sum_t* sums, const ParticleRen* ren, std::size_t first, std::size_t n,
                            prefix_work::sum_t offset, std::uint64_t item, float scale) {
    RockPixel out{};
    const prefix_work::sum_t t = offset + item;
    out.particle = first + prefix_work::item_of(sums + first, n, t);
    const prefix_work::sum_t j = prefix_work::index_within(sums, out.particle, t);
    const ParticleRen& r = ren[out.particle];
    out.w = r.pixel_size;
    const std::uint64_t side = std::uint64_t{rock_extent(out.w)} + 1u;
    const std::uint64_t half = side >> 1;
    const std::uint64_t column = j % side, row = j / side;
    const float x = r.pixel_pos.x(), y = r.pixel_pos.y();
    out.px = x - static_cast<float>(half) + static_cast<float>(column);
    out.py = y - static_cast<float>(half) + static_cast<float>(row);
    const float dx = sycl::floor(out.px) + 0.5f - x;
    const float dy = sycl::floor(out.py) + 0.5f - y;
    out.d = sycl::float2(r.slope.x() / r.slope_length, r.slope.y() / r.slope_length);
    out.ratio = r.slope_length / scale;
    out.along = out.d.x() * dx + out.d.y() * dy;
    out.across = out.d.x() * dy - out.d.y() * dx;
    return out;
}

// What a stamping item reads and writes: the two warp tables (W columns, 2W rows) and the N x N
// height and debris grids.
struct StampTargets {
    const float* noise_a;
    const float* noise_b;
    std::uint64_t columns;  // W
    float* heights;
    float* debris;
    std::uint64_t n;
};

// Raises the cell under (px, py) to z by the float maximum and, where this item's exchange won,
// stores `value` into `debris`; a corner outside the N x N grid stamps nothing.
inline void stamp(float* heights, float* debris, std::uint64_t n, float px, float py, float z, float value) {
    const float size = static_cast<float>(n);
    if (!(px >= 0.0f && px < size && py >= 0.0f && py < size)) return;
    const std::size_t cell = cell_of(static_cast<std::int64_t>(px), static_cast<std::int64_t>(py), n);
    if (device_atomic::exchange_max(heights[cell], z)) device_atomic::store_relaxed(debris[cell], value);
}

}  // namespace debris
