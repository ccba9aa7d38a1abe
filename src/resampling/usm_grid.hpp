// A device array's grid as its kernels see it: the data pointer and the (rows, cols)
// extents as signed 32-bit integers; cells are indexed row * cols + col in 32 bits.
#pragma once

#include <sycl/sycl.hpp>

#include "runtime/usm_ptr.hpp"

namespace resampling {

struct GridView {
    float* data;
    int rows;
    int cols;
};

inline GridView grid_view(const usm_ptr<float, 2>& array) {
    const auto& state = *array.state;
    return {state.data, static_cast<int>(state.range[0]), static_cast<int>(state.range[1])};
}

inline sycl::range<2> grid_range(const GridView& grid) {
    return {static_cast<std::size_t>(grid.rows), static_cast<std::size_t>(grid.cols)};
}

}  // namespace resampling
