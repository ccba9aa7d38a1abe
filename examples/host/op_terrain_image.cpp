// The input terrain itself, as the reference image for the operations' results.
#include "operations.hpp"

bool run_terrain_image(const ExampleContext& context) {
    context.write_image("terrain", context.terrain.heights.data());
    return true;
}
