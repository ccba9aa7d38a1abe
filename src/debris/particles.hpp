// The three per-particle records of a batch and the placement of one particle.
#pragma once

#include "debris/debris_parameters.hpp"
#include "random/xorshift.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace debris {

// Position (x, y) in world units, z always 0, w the particle's size.
using ParticlePos = sycl::float4;

// The motion state.
struct ParticleSim {
    sycl::float2 velocity;          // horizontal velocity
    sycl::float3 surface_velocity;  // the velocity carried along the terrain surface
    bool active;                    // cleared when the particle leaves the world square
};

// The render data.
struct ParticleRen {
    sycl::float2 pixel_pos;     // pixels_per_unit x (x, y)
    sycl::float2 start_pos;     // (x, y) at placement
    std::uint32_t random_id;    // below 2^31; seeds the rock's shape
    std::uint32_t pixel_count;  // work items of the rock's stamping
    float pixel_size;           // pixels_per_unit x size
    float relative_size;        // size / max_size
    float rock_height;
    sycl::float2 slope;         // terrain slope under the particle, never of length 0
    float slope_length;
    float base_height;          // terrain height the rock stands on
};

// One particle's own random stream: a hash of its index in the batch and the batch seed.
struct ParticleStream {
    std::uint32_t state;

    ParticleStream(std::uint32_t index, std::uint32_t seed) {
        const std::uint32_t h = ((index ^ 2166136261u) * 16777619u) ^ seed;
        state = h != 0u ? h * 16777619u : random_helpers::zero_state_replacement;
    }
    // The integer of the next draw.
    std::uint32_t next_bits() {
        state = random_helpers::xorshift32(state);
        return random_helpers::unit_bits(state);
    }
};

struct Placed {
    ParticlePos pos;
    ParticleSim sim;
    ParticleRen ren;
};

// Particle `index` of the batch with seed `seed`: a position on the world square, a size between
// min_size and max_size (biased toward min_size with prefer_small), a random identity, at rest.
inline Placed place_particle(const Parameters& p, std::uint32_t index, std::uint32_t seed) {
    ParticleStream stream(index, seed);
    std::uint32_t t[7];
    for (std::uint32_t& bits : t) bits = stream.next_bits();
    const float scale = random_helpers::two_to_minus_32;
    const float x = static_cast<float>(t[0]) * scale * p.world_size;
    const float y = static_cast<float>(t[1]) * scale * p.world_size;
    float r = static_cast<float>(t[2]) * scale;
    if (p.prefer_small != 0u) {
        const float sum = (static_cast<float>(t[4]) + static_cast<float>(t[3])) + static_cast<float>(t[5]);
        r = sum * scale + r;
        r = r * 0.25f;
        r = r * r;
        r = r * r;
        r = r * r;
    }
    const float size = r * (p.max_size - p.min_size) + p.min_size;

    Placed out{};
    out.pos = ParticlePos(x, y, 0.0f, size);
    out.sim.velocity = sycl::float2(0.0f, 0.0f);
    out.sim.surface_velocity = sycl::float3(0.0f, 0.0f, 0.0f);
    out.sim.active = true;
    out.ren.pixel_pos = sycl::float2(0.0f, 0.0f);
    out.ren.start_pos = sycl::float2(x, y);
    out.ren.random_id = t[6] & 0x7FFFFFFFu;
    out.ren.relative_size = size / p.max_size;
    out.ren.slope = sycl::float2(0.0f, 0.0f);
    return out;
}

}  // namespace debris
