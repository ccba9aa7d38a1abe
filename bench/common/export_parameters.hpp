// Parameters of export calls shared by several benchmarks.
#pragma once

#include <orvo/debris.h>
#include <orvo/lighting.h>
#include <orvo/thermal.h>

#include <cstdint>

namespace bench {

// Thermal weathering over the full pyramid (feature_size = world_size, so log2(size) levels) with
// amount 1.
inline ThermalParameters thermal_full_parameters(int size) {
    ThermalParameters p{};
    p.width = size;
    p.height = size;
    p.amount = 1.0f;
    p.weathering_rate = 1.0f;
    p.weathering_character = 0.5f;
    p.talus_angle = 35.0f;
    p.feature_size = static_cast<float>(size);
    p.world_size = static_cast<float>(size);
    p.height_scale = 1.0f;
    p.transit_loss = 0.1f;
    return p;
}

// Shade with sun and sky on, without shadows and ambient occlusion: normals, diffuse term and
// composition.
inline LightingParameters sun_and_sky(int size) {
    LightingParameters p{};
    p.width = p.height = size;
    p.terrain_size = static_cast<float>(size);
    p.height_scale = 1.0f;
    p.sun_direction[0] = 0.5f;
    p.sun_direction[1] = -0.3f;
    p.sun_direction[2] = 0.8f;
    p.intensity = 1.0f;
    p.sun_intensity = 1.0f;
    p.sky_intensity = 0.4f;
    p.sun_color[0] = p.sun_color[1] = p.sun_color[2] = 1.0f;
    p.sky_color[0] = 0.5f;
    p.sky_color[1] = 0.7f;
    p.sky_color[2] = 1.0f;
    p.output_multiplier = 1.0f;
    p.sun_enabled = 1;
    p.sky_enabled = 1;
    return p;
}

// Debris scattering on a side x side grid, one pixel a world unit, rocks of 2 to 20 pixels.
inline DebrisParameters debris_scatter(int side, std::uint32_t particles) {
    DebrisParameters p{};
    p.grid_size = static_cast<std::uint32_t>(side);
    p.world_size = static_cast<float>(side);
    p.height_range = 1.0f;
    p.particle_count = particles;
    p.max_size = 20.0f;
    p.min_size = 2.0f;
    p.friction = 0.3f;
    p.restitution = 0.4f;
    p.render_resting = 1;
    p.seed = 11;
    return p;
}

}  // namespace bench
