// Debris on a square crop of the terrain: rocks of 10 to 60 m scattered over cells of 10 m slide
// downhill and are stamped in; writes the raised surface, the debris values, the coverage mask and
// the particles' tracks.
#include "operations.hpp"

#include <algorithm>
#include <vector>

bool run_debris(const ExampleContext& context) {
    const auto scatter = context.library.symbol<decltype(&DebrisSimulation)>("DebrisSimulation");
    const Terrain& terrain = context.terrain;
    const int side = std::min(terrain.width, terrain.height);

    // The left square of the terrain.
    std::vector<float> heights(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        std::copy_n(&terrain.heights[static_cast<std::size_t>(y) * terrain.width], side,
                    &heights[static_cast<std::size_t>(y) * side]);

    DebrisParameters parameters{};
    parameters.grid_size = static_cast<std::uint32_t>(side);
    parameters.world_size = 10.0f * static_cast<float>(side);  // cells of 10 m
    parameters.height_range = 1.0f;                            // heights in metres
    parameters.particle_count = 10000;
    parameters.max_size = 60.0f;
    parameters.min_size = 10.0f;
    parameters.friction = 0.05f;
    parameters.restitution = 0.4f;
    parameters.render_resting = 1;
    parameters.prefer_small = 1;
    parameters.seed = 2024;

    std::vector<float> debris(heights.size()), mask(heights.size()), tracks(heights.size(), 0.0f);
    if (scatter(context.queue, heights.data(), debris.data(), mask.data(), tracks.data(), &parameters,
                &context.callbacks) != ORVO_STATUS_OK)
        return false;
    context.write_image("debris_heights", heights.data(), side, side);
    context.write_image("debris_debris", debris.data(), side, side);
    context.write_image("debris_mask", mask.data(), side, side);
    context.write_image("debris_tracks", tracks.data(), side, side);
    return true;
}
