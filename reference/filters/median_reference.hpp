// The median filter as plain OpenMP loops over the kernels' own row function, for benchmarks:
// rows shared among the threads, each a vector of cells at a time where the window lies inside
// the grid's columns, single clamped cells elsewhere.
#pragma once

#include "filters/median_parameters.hpp"
#include "filters/median_window.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace median_filter::reference {

// `iterations` passes of radius min(radius, 8) over the n x n grid (radius 0 or below: none),
// alternating between the grid and a scratch grid as the export does, with one copy back after an
// odd number of passes. The scratch grid is left uninitialised: the first pass's threads touch it.
inline void filter(std::vector<float>& grid, std::int64_t n, int radius, unsigned iterations) {
    const int r = effective_radius(radius, 8);
    if (r <= 0 || iterations == 0) return;
    const std::unique_ptr<float[]> scratch(new float[grid.size()]);
    float* source = grid.data();
    float* target = scratch.get();
    for (unsigned pass = 0; pass < iterations; ++pass) {
        with_radius<8>(r, [&](auto R) {
            const float* s = source;
            float* d = target;
#pragma omp parallel for
            for (std::int64_t y = 0; y < n; ++y) median_row<decltype(R)::value>(s, d, n, y);
        });
        std::swap(source, target);
    }
    if (source != grid.data()) {
        const float* s = source;
        float* d = grid.data();
#pragma omp parallel for
        for (std::int64_t y = 0; y < n; ++y) std::copy(s + y * n, s + (y + 1) * n, d + y * n);
    }
}

}  // namespace median_filter::reference
