// Parameters of export calls shared by several benchmarks.
#pragma once

#include <orvo/lighting.h>
#include <orvo/thermal.h>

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

}  // namespace bench
