// A cloud of 6000 points sampled at random places of the terrain, turned back into a height grid
// through its triangulation: the heights, the triangles' random ids and flat-coloured triangles
// whose colours come from height bands of the original terrain.
#include "operations.hpp"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

bool run_point_cloud(const ExampleContext& context) {
    const auto render = context.library.symbol<decltype(&MeshRasterizer_RenderPointCloud)>("MeshRasterizer_RenderPointCloud");
    const Terrain& terrain = context.terrain;
    const auto [low, high] = std::minmax_element(terrain.heights.begin(), terrain.heights.end());
    const float span = *high > *low ? *high - *low : 1.0f;

    std::mt19937 random(2026);
    std::uniform_real_distribution<float> across(0.0f, static_cast<float>(terrain.width));
    std::uniform_real_distribution<float> down(0.0f, static_cast<float>(terrain.height));
    std::vector<MeshRasterizerCloudPoint> cloud(6000);
    for (MeshRasterizerCloudPoint& point : cloud) {
        point.x = across(random);
        point.y = down(random);
        const std::size_t cell = static_cast<std::size_t>(point.y) * terrain.width + static_cast<std::size_t>(point.x);
        point.z = (terrain.heights[cell] - *low) / span;
    }

    // Colour bands by height: green valleys, brown slopes, white tops.
    std::vector<float> red(terrain.heights.size()), green(red.size()), blue(red.size());
    for (std::size_t i = 0; i < red.size(); ++i) {
        const float h = (terrain.heights[i] - *low) / span;
        const int band = h < 0.35f ? 0 : (h < 0.75f ? 1 : 2);
        const float colours[3][3] = {{0.25f, 0.55f, 0.2f}, {0.55f, 0.4f, 0.25f}, {0.95f, 0.95f, 0.95f}};
        red[i] = colours[band][0];
        green[i] = colours[band][1];
        blue[i] = colours[band][2];
    }

    MeshRasterizerParameters parameters{};
    parameters.width = terrain.width;
    parameters.height = terrain.height;
    parameters.point_count = static_cast<std::int32_t>(cloud.size());
    std::vector<float> heights(terrain.heights.size(), 0.0f), ids(heights.size(), 0.0f);
    if (render(context.queue, cloud.data(), heights.data(), ids.data(), red.data(), green.data(), blue.data(),
               &parameters, &context.callbacks) != ORVO_STATUS_OK)
        return false;
    context.write_image("point_cloud_heights", heights.data());
    context.write_image("point_cloud_ids", ids.data());
    context.write_colour_image("point_cloud_colours", red.data(), green.data(), blue.data());
    return true;
}
