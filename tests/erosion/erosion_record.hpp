// The erosion record of the tests: world_size = width (one unit of terrain per cell) and
// height_scale 1, so that the depth is log2(feature_length / 2) while feature_length stays at or
// below a fifth of the width: 2^(L + 1) asks for L levels, 4 for the base alone with the whole
// count of iterations.
#pragma once

#include <orvo.h>

#include <cstdint>

namespace erosion_test {

inline ParallelErosionParameters erosion_record(int width, int height, float feature_length, float iterations,
                                                std::uint32_t seed = 0u) {
    ParallelErosionParameters p{};
    p.width = width;
    p.height = height;
    p.world_size = static_cast<float>(width);
    p.height_scale = 1.0f;
    p.feature_length = feature_length;
    p.iterations = iterations;
    p.seed = seed;
    return p;
}

}  // namespace erosion_test
