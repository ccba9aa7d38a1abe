// Box resampling of device arrays: doubling by repeating each cell into a 2 x 2 block
// and halving by averaging each 2 x 2 block (the mesh rasterizer's supersampling).
// Kernels run on the source array's queue and return without waiting. An array without
// device data is the marker of an absent grid and comes back as a second handle.
#pragma once

#include <sycl/sycl.hpp>

#include "resampling/grid.hpp"
#include "resampling/usm_grid.hpp"
#include "runtime/usm_ptr.hpp"

namespace resampling {

// The mean of the 2 x 2 block whose top-left cell is (2y, 2x), summed in the order
// top-right, top-left, bottom-left, bottom-right.
inline float downsample_box_value(const float* src, int cols, int y, int x) {
    const int top = (2 * y) * cols + 2 * x;
    const int bottom = top + cols;
    return (((src[top + 1] + src[top]) + src[bottom]) + src[bottom + 1]) * 0.25f;
}

inline usm_ptr<float, 2> upsample_box(usm_ptr<float, 2>& src) {
    if (src.state->data == nullptr) return src;
    usm_ptr<float, 2> dst(double_range(src.state->range), src.state->queue);
    const GridView in = grid_view(src);
    const GridView out = grid_view(dst);
    const float* source = in.data;
    float* result = out.data;
    const int cols = in.cols;
    const int out_cols = out.cols;
    src.state->queue.parallel_for(grid_range(out), [=](sycl::item<2> item) {
        const int y = static_cast<int>(item[0]);
        const int x = static_cast<int>(item[1]);
        result[y * out_cols + x] = source[(y / 2) * cols + x / 2];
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
    const int cols = in.cols;
    const int out_cols = out.cols;
    src.state->queue.parallel_for(grid_range(out), [=](sycl::item<2> item) {
        const int y = static_cast<int>(item[0]);
        const int x = static_cast<int>(item[1]);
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
