// The settings record of the debris scattering (the host's record itself, orvo/debris.h), the
// values every kernel reads, the requests a run refuses and the seeds derived from the record.
#pragma once

#include "random/xorshift.hpp"

#include <orvo/debris.h>

#include <cmath>
#include <cstdint>

namespace debris {

using Parameters = ::DebrisParameters;

// Particles handled at a time: the length of every batch buffer.
inline constexpr std::uint32_t batch_size = 1024;

// A rock of this many pixels or more would count (3t + 1)^2 >= 2^32 work items.
inline constexpr float rock_pixel_limit = 21845.0f;
// The largest whole pixel size whose work-item count fits 32 bits.
inline constexpr std::uint32_t largest_rock_extent = 21844;

// The record every debris kernel reads, built once per call.
struct GlobalContext {
    Parameters params;
    float pixels_per_unit;  // N / world_size
    float units_per_pixel;  // world_size / N
    float slope_factor;     // N x 0.5 x height_range / world_size
    float gravity;          // 9.81
    float time_step;        // 0.03

    static GlobalContext of(const Parameters& p) {
        GlobalContext c{};
        c.params = p;
        const float n = static_cast<float>(p.grid_size);
        c.pixels_per_unit = n / p.world_size;
        c.units_per_pixel = p.world_size / n;
        c.slope_factor = n * 0.5f * p.height_range / p.world_size;
        c.gravity = 9.81f;
        c.time_step = 0.03f;
        return c;
    }
};

// The rock heights' scale: world_size / (N x height_range).
inline float height_scale_of(const Parameters& p) {
    return p.world_size / (static_cast<float>(p.grid_size) * p.height_range);
}

inline bool positive_finite(float v) { return v > 0.0f && std::isfinite(v); }

// Particle counts from this on are refused: the run asks no cancelling, and 2^31 particles would
// take the better part of a day.
inline constexpr std::uint32_t particle_count_limit = 0x80000000u;

// Whether a run can take the record: a grid, a particle count below particle_count_limit, positive
// finite world size, height range and largest size, a finite minimum size of at least 0, positive
// finite derived scales, and a largest rock below rock_pixel_limit pixels. A minimum size above the
// maximum stays allowed.
inline bool accepts(const Parameters& p) {
    if (p.grid_size == 0 || p.particle_count >= particle_count_limit) return false;
    if (!positive_finite(p.world_size) || !positive_finite(p.height_range) || !positive_finite(p.max_size))
        return false;
    if (!(p.min_size >= 0.0f) || !std::isfinite(p.min_size)) return false;
    const GlobalContext c = GlobalContext::of(p);
    if (!positive_finite(c.pixels_per_unit) || !positive_finite(c.slope_factor) ||
        !positive_finite(height_scale_of(p)))
        return false;
    const float largest = std::fmax(p.min_size, p.max_size) * c.pixels_per_unit;
    return largest < rock_pixel_limit;
}

// The two noise tables' seeds from the record's raw seed (0 is not replaced here).
constexpr std::uint32_t table_seed_a(std::uint32_t seed) { return ((seed ^ 0x050C5D1Fu) * 16777619u) % 431u; }
constexpr std::uint32_t table_seed_b(std::uint32_t seed) { return ((seed ^ 0x040C5B8Cu) * 16777619u) % 479u; }

// Calls f(n) for the batches of `count` particles in order: n = 1024, the last one shorter. The
// start counts in 64 bits, so that counts within 1024 of 2^32 end as well.
template <class F>
void for_each_batch(std::uint32_t count, F&& f) {
    for (std::uint64_t first = 0; first < count; first += batch_size) {
        const std::uint64_t left = count - first;
        f(static_cast<std::uint32_t>(left < batch_size ? left : batch_size));
    }
}

// The chain of batch seeds: the state starts at the record's seed (0 replaced) and advances one
// xorshift step per batch; the batch's seed is its state's draw integer, cut to 31 bits.
struct SeedChain {
    std::uint32_t state;

    explicit constexpr SeedChain(std::uint32_t seed) : state(random_helpers::nonzero_state(seed)) {}
    constexpr std::uint32_t next() {
        state = random_helpers::xorshift32(state);
        return random_helpers::unit_bits(state) & 0x7FFFFFFFu;
    }
};

}  // namespace debris
