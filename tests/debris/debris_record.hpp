// The debris tests' record: one world unit a pixel, heights in world units, rocks of min_size to
// max_size pixels that are stamped also where they rest.
#pragma once

#include <orvo/debris.h>

#include <cstdint>

inline DebrisParameters debris_record(std::uint32_t n, std::uint32_t count, float min_size, float max_size) {
    DebrisParameters p{};
    p.grid_size = n;
    p.world_size = static_cast<float>(n);
    p.height_range = 1.0f;
    p.particle_count = count;
    p.max_size = max_size;
    p.min_size = min_size;
    p.friction = 0.3f;
    p.restitution = 0.4f;
    p.render_resting = 1;
    p.seed = 17;
    return p;
}
