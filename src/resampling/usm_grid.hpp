// A device array's grid as its kernels see it: the data pointer and the (rows, cols)
// extents as signed 32-bit integers. Extents beyond that range are refused, never narrowed.
#pragma once

#include <sycl/sycl.hpp>

#include "runtime/usm_ptr.hpp"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace resampling {

struct GridView {
    float* data;
    int rows;
    int cols;
};

// Throws errc::invalid when an extent of `range` exceeds the int range.
inline void check_grid_range(const sycl::range<2>& range) {
    if (range[0] > static_cast<std::size_t>(INT_MAX) || range[1] > static_cast<std::size_t>(INT_MAX)) {
        throw sycl::exception(sycl::make_error_code(sycl::errc::invalid),
                              "resampling: a grid extent exceeds the 32-bit integer range");
    }
}

inline GridView grid_view(const usm_ptr<float, 2>& array) {
    const auto& state = *array.state;
    check_grid_range(state.range);
    return {state.data, static_cast<int>(state.range[0]), static_cast<int>(state.range[1])};
}

// The same for kernels that index cells as row * cols + col in 32 bits: the cell count must
// stay below 2^31 as well, else errc::invalid.
inline GridView flat_grid_view(const usm_ptr<float, 2>& array) {
    const GridView view = grid_view(array);
    if (static_cast<std::int64_t>(view.rows) * view.cols > INT_MAX) {
        throw sycl::exception(sycl::make_error_code(sycl::errc::invalid),
                              "resampling: a grid holds 2^31 cells or more");
    }
    return view;
}

inline sycl::range<2> grid_range(const GridView& grid) {
    return {static_cast<std::size_t>(grid.rows), static_cast<std::size_t>(grid.cols)};
}

}  // namespace resampling
