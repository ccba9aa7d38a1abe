// Where a particle of a batch starts and the record it starts with; the layer's acceptance draw.
#pragma once

#include "erosion/particle.hpp"
#include "random/xorshift.hpp"

#include <cstdint>

namespace parallel_erosion {

// The fresh record of the particle with serial number `serial` on a w x h level.
inline Particle spawned_particle(std::uint32_t seed, std::uint32_t serial, int w, int h) {
    using namespace random_helpers;
    const std::uint32_t s1 = xorshift32(nonzero_state(seed * 111143u + serial));
    const std::uint32_t s2 = xorshift32(s1);
    Particle p;
    for (int i = 0; i < trail_capacity; ++i) p.trail_position[i] = sycl::float2(0.0f, 0.0f);
    p.position = sycl::float2(scaled_unit_float(s1, static_cast<float>(w)), scaled_unit_float(s2, static_cast<float>(h)));
    p.trail_length = 0;
    p.total_steps = 0;
    p.climbs = 0;
    p.stuck = 0;
    p.finished = 0;
    p.last_height = height_unset;
    p.previous_height = 0.0f;
    p.sediment = 0.0f;
    p.direction_index = serial & 31u;
    return p;
}

// The layer's acceptance draw for `serial`, in [0, 1].
inline float spawn_draw(std::uint32_t seed, std::uint32_t serial) {
    using namespace random_helpers;
    return unit_float(xorshift32(nonzero_state(seed * 111187u + serial)));
}

// Whether a particle at `position` spawns on a layer of w x h cells: the draw below the layer's
// value at its cell. A position exactly on the far edge reads the last column (row); a NaN layer
// value spawns nothing.
template <class Layer>
inline bool spawn_accepted(const Layer& layer, sycl::float2 position, float draw, int w, int h) {
    const std::uint32_t column = sycl::min(static_cast<std::uint32_t>(position.x()), static_cast<std::uint32_t>(w - 1));
    const std::uint32_t row = sycl::min(static_cast<std::uint32_t>(position.y()), static_cast<std::uint32_t>(h - 1));
    return draw < layer[sycl::id<2>(row, column)];
}

}  // namespace parallel_erosion
