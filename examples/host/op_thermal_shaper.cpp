// Thermal shaping of the terrain: convex slopes worn down over a few pyramid levels, the
// result drawn next to the input.
#include "operations.hpp"

#include <vector>

bool run_thermal_shaper(const ExampleContext& context) {
    const auto process = context.library.symbol<decltype(&ThermalShaper_Process)>("ThermalShaper_Process");
    const Terrain& terrain = context.terrain;

    ThermalShaperParameters parameters{};
    parameters.width = terrain.width;
    parameters.height = terrain.height;
    parameters.height_scale = 0.02f;                           // about 50 m of height per unit of slope
    parameters.world_size = static_cast<float>(terrain.width);
    parameters.level_scale = 0.01f;                            // a handful of pyramid levels
    parameters.blend = 1.0f;
    parameters.strength = 0.6f;                                // shapes the negated heights: fills valleys
    parameters.detail_scale = 1.0f;

    std::vector<float> heights = terrain.heights;
    if (process(context.queue, heights.data(), nullptr, &parameters, &context.callbacks) != ORVO_STATUS_OK)
        return false;
    context.write_image("thermal_shaper", heights.data());
    return true;
}
