// Shading of the terrain with sun and sky, shadows of a sun disk and ray-traced ambient
// occlusion: writes the diffuse sun term, the sun visibility, the ambient occlusion and the
// composed light as a colour image; then the ambient occlusion once more in hybrid mode.
#include "operations.hpp"

#include <vector>

bool run_shade(const ExampleContext& context) {
    const auto shade = context.library.symbol<decltype(&Shade)>("Shade");
    const Terrain& terrain = context.terrain;

    LightingParameters parameters{};
    parameters.width = terrain.width;
    parameters.height = terrain.height;
    parameters.terrain_size = 75.0f * static_cast<float>(terrain.width);  // cells of about 75 m
    parameters.height_scale = 1.0f;                                        // heights in metres
    parameters.sun_direction[0] = -0.66f;                                  // late afternoon sun from the west
    parameters.sun_direction[1] = -0.42f;
    parameters.sun_direction[2] = 0.2f;
    parameters.intensity = 1.0f;
    parameters.sun_intensity = 0.8f;
    parameters.sky_intensity = 0.2f;
    parameters.sun_color[0] = 1.0f;  // warm sun
    parameters.sun_color[1] = 0.9f;
    parameters.sun_color[2] = 0.75f;
    parameters.sky_color[0] = 0.55f;  // blue sky
    parameters.sky_color[1] = 0.7f;
    parameters.sky_color[2] = 1.0f;
    parameters.output_multiplier = 1.0f;
    parameters.sun_enabled = 1;
    parameters.sky_enabled = 1;
    parameters.shadows_enabled = 1;
    parameters.sun_disk_mode = 2;          // a centre sample and two rings
    parameters.sun_angular_size = 0.53f;  // the sun's disk, degrees
    parameters.ao_enabled = 1;
    parameters.ao_subdivisions = 3;

    const std::size_t cells = terrain.heights.size();
    std::vector<float> heights = terrain.heights;
    std::vector<float> diffuse(cells), visibility(cells), occlusion(cells), red(cells), green(cells), blue(cells);
    if (shade(context.queue, heights.data(), diffuse.data(), visibility.data(), occlusion.data(), red.data(),
              green.data(), blue.data(),
              nullptr, nullptr, nullptr, &parameters, &context.callbacks) != ORVO_STATUS_OK)
        return false;
    context.write_image("shade_diffuse", diffuse.data());
    context.write_image("shade_sun_visibility", visibility.data());
    context.write_image("shade_ambient_occlusion", occlusion.data());
    context.write_colour_image("shade_light", red.data(), green.data(), blue.data());

    // The same occlusion in hybrid mode: traced on a grid halved twice, brought back up and
    // corrected with the full grid's detail.
    parameters.ao_mode = 1;
    parameters.hybrid_ao_subdivisions = 3;
    parameters.hybrid_ao_levels = 3;
    if (shade(context.queue, heights.data(), diffuse.data(), visibility.data(), occlusion.data(), red.data(),
              green.data(), blue.data(), nullptr, nullptr, nullptr, &parameters, &context.callbacks) != ORVO_STATUS_OK)
        return false;
    context.write_image("shade_hybrid_ambient_occlusion", occlusion.data());
    return true;
}
