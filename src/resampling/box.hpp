// Box resampling of device arrays: doubling by repeating each cell into a 2 x 2 block
// and halving by averaging each 2 x 2 block (the mesh rasterizer's supersampling).
// Kernels run on the source array's queue and return without waiting. An array without
// device data is the marker of an absent grid and comes back as a second handle.
#pragma once

#include <sycl/sycl.hpp>

#include <cstdint>

#include "resampling/grid.hpp"
#include "resampling/usm_grid.hpp"
#include "runtime/usm_ptr.hpp"

namespace resampling {

// Cells are indexed in 64 bits: a doubled grid may hold 2^31 cells or more while each of its
// extents stays in the int range (grid_view).

// The cell of the doubled grid at (y, x): the source cell (y / 2, x / 2).
inline float upsample_box_value(const float* src, std::int64_t cols, std::int64_t y, std::int64_t x) {
    return src[(y / 2) * cols + x / 2];
}

// The mean of the 2 x 2 block whose top-left cell is (2y, 2x), summed in the order
// top-right, top-left, bottom-left, bottom-right.
inline float downsample_box_value(const float* src, std::int64_t cols, std::int64_t y, std::int64_t x) {
    const std::int64_t top = (2 * y) * cols + 2 * x;
    const std::int64_t bottom = top + cols;
    return (((src[top + 1] + src[top]) + src[bottom]) + src[bottom + 1]) * 0.25f;
}

inline usm_ptr<float, 2> upsample_box(usm_ptr<float, 2>& src) {
    if (src.state->data == nullptr) return src;
    const sycl::range<2> doubled = double_range(src.state->range);
    check_grid_range(doubled);  // before anything is allocated
    usm_ptr<float, 2> dst(doubled, src.state->queue);
    const GridView in = grid_view(src);
    const GridView out = grid_view(dst);
    const float* source = in.data;
    float* result = out.data;
    const std::int64_t cols = in.cols;
    const std::int64_t out_cols = out.cols;
    src.state->queue.parallel_for(grid_range(out), [=](sycl::item<2> item) {
        const auto y = static_cast<std::int64_t>(item[0]);
        const auto x = static_cast<std::int64_t>(item[1]);
        result[y * out_cols + x] = upsample_box_value(source, cols, y, x);
    });
    return dst;
}

// Writes every cell of `dst`, which must be half the size of `src`, with the block means of `src`.
inline void downsample_box(usm_ptr<float, 2>& dst, usm_ptr<float, 2>& src) {
    const GridView in = grid_view(src);
    const GridView out = grid_view(dst);
    if (out.rows != in.rows / 2 || out.cols != in.cols / 2) {
        throw sycl::exception(sycl::make_error_code(sycl::errc::invalid),
                              "downsample_box: the destination is not half the size of the source");
    }
    const float* source = in.data;
    float* result = out.data;
    const std::int64_t cols = in.cols;
    const std::int64_t out_cols = out.cols;
    src.state->queue.parallel_for(grid_range(out), [=](sycl::item<2> item) {
        const auto y = static_cast<std::int64_t>(item[0]);
        const auto x = static_cast<std::int64_t>(item[1]);
        result[y * out_cols + x] = downsample_box_value(source, cols, y, x);
    });
}

inline usm_ptr<float, 2> downsample_box(usm_ptr<float, 2>& src) {
    if (src.state->data == nullptr) return src;
    usm_ptr<float, 2> dst(half_range(src.state->range), src.state->queue);
    downsample_box(dst, src);
    return dst;
}

}  // namespace resampling
