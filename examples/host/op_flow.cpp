// Flow on the terrain enlarged to twice its size (806 x 688 cells for the bundled terrain, whose
// valleys then hold pits to fill): paths traced downhill from every cell, their visits folded
// into the flow map; writes the map as a grey image.
#include "enlarged_terrain.hpp"
#include "operations.hpp"

#include <vector>

bool run_flow(const ExampleContext& context) {
    const auto simulate = context.library.symbol<decltype(&FlowSimulation)>("FlowSimulation");
    const Terrain& terrain = context.terrain;
    const int width = 2 * terrain.width, height = 2 * terrain.height;
    std::vector<float> heights =
        bench_terrain::enlarged(terrain.heights.data(), terrain.width, terrain.height, width, height);

    FlowParameters parameters{};
    parameters.width = width;
    parameters.height = height;
    parameters.trace_length = 0.25f;  // full paths of up to about 200 cells
    parameters.raise = 1.0f;
    parameters.seed = 1;
    std::vector<float> flow_map(heights.size());
    if (simulate(context.queue, heights.data(), flow_map.data(), nullptr, &parameters, &context.callbacks) !=
        ORVO_STATUS_OK)
        return false;
    context.write_image("flow", flow_map.data(), width, height);
    return true;
}
