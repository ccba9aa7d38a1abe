// Colour transport on the terrain enlarged to twice its size (806 x 688 cells for the bundled
// terrain, whose valleys then hold pits to fill): colours from a height palette, carried
// downhill by the traced paths; writes the carried colours as one colour image.
#include "enlarged_terrain.hpp"
#include "operations.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Low ground green, slopes brown, ridges pale grey: (fraction of the height range, r, g, b).
constexpr std::array<std::array<float, 4>, 4> palette{{
    {0.0f, 0.18f, 0.42f, 0.16f},
    {0.35f, 0.45f, 0.55f, 0.22f},
    {0.7f, 0.55f, 0.4f, 0.26f},
    {1.0f, 0.92f, 0.92f, 0.9f},
}};

// Channel `k` (0 red, 1 green, 2 blue) of the palette at fraction t of the height range.
float palette_colour(float t, int k) {
    t = std::clamp(t, 0.0f, 1.0f);
    std::size_t i = 1;
    while (i + 1 < palette.size() && t > palette[i][0]) ++i;
    const auto& a = palette[i - 1];
    const auto& b = palette[i];
    const float u = (t - a[0]) / (b[0] - a[0]);
    return a[k + 1] + (b[k + 1] - a[k + 1]) * u;
}

}  // namespace

bool run_color_transport(const ExampleContext& context) {
    const auto simulate = context.library.symbol<decltype(&ColorTransportSimulation)>("ColorTransportSimulation");
    const Terrain& terrain = context.terrain;
    const int width = 2 * terrain.width, height = 2 * terrain.height;
    std::vector<float> heights =
        bench_terrain::enlarged(terrain.heights.data(), terrain.width, terrain.height, width, height);

    const auto [lowest, highest] = std::minmax_element(heights.begin(), heights.end());
    const float low = *lowest, range = std::max(*highest - *lowest, 1e-6f);
    std::vector<float> colours[3];
    for (int k = 0; k < 3; ++k) {
        colours[k].resize(heights.size());
        for (std::size_t i = 0; i < heights.size(); ++i) colours[k][i] = palette_colour((heights[i] - low) / range, k);
    }

    ColorTransportParameters parameters{};
    parameters.width = width;
    parameters.height = height;
    parameters.trace_length = 0.25f;  // full paths of up to about 200 cells
    parameters.color_inertia = 0.5f;
    parameters.blend = 0.5f;
    parameters.raise = 1.0f;
    parameters.carry_length = 0.3f;  // a colour is carried about 16 cells before the next pick-up
    parameters.seed = 1;
    if (simulate(context.queue, heights.data(), colours[0].data(), colours[1].data(), colours[2].data(), nullptr,
                 nullptr, &parameters, &context.callbacks) != ORVO_STATUS_OK)
        return false;
    context.write_colour_image("color_transport", colours[0].data(), colours[1].data(), colours[2].data(), width,
                               height);
    return true;
}
