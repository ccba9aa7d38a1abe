// Grids for the pit-filling tests: buffers read back as vectors, filled from vectors, and a
// rough terrain with pits.
#pragma once

#include "float_bits.hpp"
#include "host_grids.hpp"

#include <sycl/sycl.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pit_test {

using grid = sycl::buffer<float, 2>;

using test_grids::read;
using test_grids::write;

inline grid make_grid(sycl::range<2> r, const std::vector<float>& values) {
    grid g(r);
    write(g, values);
    return g;
}

// Rolling ground with many small pits and bumps, in height units.
inline std::vector<float> rough_terrain(int rows, int cols) {
    std::vector<float> h(static_cast<std::size_t>(rows) * cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            h[static_cast<std::size_t>(y) * cols + x] = 20.0f * std::sin(0.037f * x) * std::cos(0.029f * y) +
                                                        2.0f * std::sin(0.9f * x + 0.4f * y) +
                                                        0.3f * static_cast<float>((x * 7 + y * 13) % 5);
    return h;
}

inline sycl::queue in_order_queue() { return sycl::queue(sycl::cpu_selector_v, sycl::property::queue::in_order{}); }

}  // namespace pit_test
