// Dunes on a square crop of the terrain under a sand layer a few metres deep, blown along +x;
// writes the surface, the sand and the map of transport streaks.
#include "operations.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

bool run_dunes(const ExampleContext& context) {
    const auto simulate = context.library.symbol<decltype(&DuneSimulation)>("DuneSimulation");
    const Terrain& terrain = context.terrain;
    const int side = std::min(terrain.width, terrain.height);

    // The left square of the terrain; sand from 2 to 6 m in broad waves.
    std::vector<float> ground(static_cast<std::size_t>(side) * side), sand(ground.size());
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * side + x;
            ground[i] = terrain.heights[static_cast<std::size_t>(y) * terrain.width + x];
            sand[i] = 4.0f + 2.0f * std::sin(0.05f * static_cast<float>(x)) * std::cos(0.04f * static_cast<float>(y));
        }

    DuneParameters parameters{};
    parameters.width = side;
    parameters.height = side;
    parameters.duration = 0.006f;                                   // 16 time steps
    parameters.angle = 33.0f;                                       // dry sand
    parameters.terrain_size = 10.0f * static_cast<float>(side);     // cells of 10 m
    parameters.height_scale = 1.0f;                                 // heights in metres

    std::vector<float> output(ground.size());
    std::vector<float> height = ground;
    if (simulate(context.queue, height.data(), sand.data(), output.data(), &parameters, &context.callbacks) !=
        ORVO_STATUS_OK)
        return false;
    context.write_image("dunes_heights", height.data(), side, side);
    context.write_image("dunes_sand", sand.data(), side, side);
    context.write_image("dunes_output", output.data(), side, side);
    return true;
}
