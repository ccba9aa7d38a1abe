// Particle erosion of the terrain in its own units (cells of about 75 m, heights in metres):
// particles traced on a pyramid of levels cut the valleys and fill the flats; writes the new
// heights and the maps of flow, erosion and deposition.
#include "operations.hpp"

#include <vector>

bool run_erosion(const ExampleContext& context) {
    const auto simulate = context.library.symbol<decltype(&ParallelErosionSimulation)>("ParallelErosionSimulation");
    const Terrain& terrain = context.terrain;

    ParallelErosionParameters parameters{};
    parameters.width = terrain.width;
    parameters.height = terrain.height;
    parameters.world_size = 75.0f * static_cast<float>(terrain.width);  // cells of about 75 m
    parameters.height_scale = 1.0f;                                      // heights in metres
    parameters.feature_length = 0.2f * parameters.world_size;            // six pyramid levels on the bundled terrain
    parameters.iterations = 12.0f;
    parameters.seed = 1;
    parameters.cut_strength = 0.05f;
    parameters.shaping_strength = 0.3f;
    parameters.shaping_balance = 0.6f;
    parameters.deposit_slope_factor = 1.0f;
    parameters.deposit_angle = 25.0f;
    parameters.gentle_fill = 0.5f;
    parameters.gentle_angle = 5.0f;
    parameters.slope_fill = 0.5f;
    parameters.slope_angle = 30.0f;
    parameters.cut_blend = 0.5f;

    std::vector<float> heights = terrain.heights;
    std::vector<float> flow(heights.size()), deposition(heights.size()), erosion(heights.size());
    if (simulate(context.queue, heights.data(), nullptr, flow.data(), deposition.data(), nullptr, erosion.data(),
                 &parameters, &context.callbacks) != ORVO_STATUS_OK)
        return false;
    context.write_image("erosion_heights", heights.data());
    context.write_image("erosion_flow", flow.data());
    context.write_image("erosion_erosion", erosion.data());
    context.write_image("erosion_deposition", deposition.data());
    return true;
}
