// The benchmarks' terrain: broad hills with a fine ripple, size x size cells, row after row.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace bench {

inline std::vector<float> synthetic_terrain(int size) {
    std::vector<float> cells(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            cells[static_cast<std::size_t>(y) * size + x] =
                0.4f * size * std::sin(0.013f * x) * std::cos(0.011f * y) + 3.0f * std::sin(0.21f * (x + y));
    return cells;
}

}  // namespace bench
