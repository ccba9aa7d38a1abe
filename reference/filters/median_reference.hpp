// The median filter as plain OpenMP loops over the kernels' own row function, for benchmarks:
// rows shared among the threads, each a vector of cells at a time where the window lies inside
// the grid's columns, single clamped cells elsewhere.
#pragma once

#include "filters/median_parameters.hpp"
#include "filters/median_window.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace median_filter::reference {

// `iterations` passes of radius min(radius, 8) over the n x n grid (radius 0 or below: none).
inline void filter(std::vector<float>& grid, std::int64_t n, int radius, unsigned iterations) {
    const int r = effective_radius(radius, 8);
    if (r <= 0) return;
    std::vector<float> scratch(grid.size());
    for (unsigned pass = 0; pass < iterations; ++pass) {
        with_radius<8>(r, [&](auto R) {
            const float* s = grid.data();
            float* d = scratch.data();
#pragma omp parallel for
            for (std::int64_t y = 0; y < n; ++y) median_row<decltype(R)::value>(s, d, n, y);
        });
        std::swap(grid, scratch);
    }
}

}  // namespace median_filter::reference
