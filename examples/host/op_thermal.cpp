// Thermal weathering of the terrain: steep slopes weathered into loose material that slides
// down and settles; writes the new heights, the loose material and the weathered total.
#include "operations.hpp"

#include <vector>

bool run_thermal(const ExampleContext& context) {
    const auto simulate = context.library.symbol<decltype(&ThermalSimulation)>("ThermalSimulation");
    const Terrain& terrain = context.terrain;

    ThermalParameters parameters{};
    parameters.width = terrain.width;
    parameters.height = terrain.height;
    parameters.world_size = 75.0f * static_cast<float>(terrain.width);  // cells of about 75 m
    parameters.height_scale = 1.0f;                                      // heights in metres
    parameters.feature_size = parameters.world_size / 6.25f;             // six pyramid levels on the bundled terrain
    parameters.amount = 0.25f;
    parameters.weathering_rate = 1.0f;
    parameters.weathering_character = 0.5f;
    parameters.talus_angle = 30.0f;
    parameters.transit_loss = 0.05f;

    std::vector<float> heights = terrain.heights;
    std::vector<float> loose(heights.size()), weathered(heights.size());
    if (simulate(context.queue, heights.data(), loose.data(), weathered.data(), nullptr, nullptr, &parameters,
                 &context.callbacks) != ORVO_STATUS_OK)
        return false;
    context.write_image("thermal_heights", heights.data());
    context.write_image("thermal_loose", loose.data());
    context.write_image("thermal_weathered", weathered.data());
    return true;
}
