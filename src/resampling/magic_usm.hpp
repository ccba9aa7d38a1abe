// Magic halving and Laplacian detail over device arrays (usm_ptr<float, 2>). Kernels run
// on the source array's queue, index cells in signed 32-bit arithmetic (arrays below
// 2^31 cells; larger ones are refused with errc::invalid) and return without waiting.
#pragma once

#include <sycl/sycl.hpp>

#include "resampling/grid.hpp"
#include "resampling/magic_arithmetic.hpp"
#include "resampling/usm_grid.hpp"
#include "runtime/usm_ptr.hpp"

namespace resampling {

// Writes every cell of `dst`, which must be half the size of `src`, with the halving of `src`.
inline void downsample_magic(usm_ptr<float, 2>& dst, usm_ptr<float, 2>& src) {
    const GridView in = flat_grid_view(src);
    const GridView out = flat_grid_view(dst);
    if (out.rows != in.rows / 2 || out.cols != in.cols / 2) {
        throw sycl::exception(sycl::make_error_code(sycl::errc::invalid),
                              "downsample_magic: the destination is not half the size of the source");
    }
    const float* source = in.data;
    float* result = out.data;
    const int rows = in.rows;
    const int cols = in.cols;
    const int out_cols = out.cols;
    src.state->queue.parallel_for(grid_range(out), [=](sycl::item<2> item) {
        const int y = static_cast<int>(item[0]);
        const int x = static_cast<int>(item[1]);
        result[y * out_cols + x] = downsample_magic_value(source, rows, cols, y, x);
    });
}

// The halving of `src` in a new array on its queue. An array without device data is the
// marker of an absent grid: it comes back as a second handle to the same state and
// nothing runs. A source with a single row or column halves to an empty array, itself
// a marker.
inline usm_ptr<float, 2> downsample_magic(usm_ptr<float, 2>& src) {
    if (src.state->data == nullptr) return src;
    usm_ptr<float, 2> dst(half_range(src.state->range), src.state->queue);
    downsample_magic(dst, src);
    return dst;
}

// detail(y, x) = fine(y, x) - U(y, x), U doubled from `coarse`, over the range of `fine`,
// on the fine array's queue.
inline void laplacian_detail(usm_ptr<float, 2>& detail, usm_ptr<float, 2>& fine, usm_ptr<float, 2>& coarse) {
    const GridView d = flat_grid_view(detail);
    const GridView f = flat_grid_view(fine);
    const GridView c = flat_grid_view(coarse);
    if (d.rows != f.rows || d.cols != f.cols || c.data == nullptr || c.rows <= 0 || c.cols <= 0) {
        throw sycl::exception(sycl::make_error_code(sycl::errc::invalid),
                              "laplacian_detail: the detail differs in size from the fine grid, or the coarse "
                              "grid is empty");
    }
    float* out = d.data;
    const float* in = f.data;
    const float* coarse_data = c.data;
    const int cols = f.cols;
    const int coarse_rows = c.rows;
    const int coarse_cols = c.cols;
    fine.state->queue.parallel_for(grid_range(f), [=](sycl::item<2> item) {
        const int y = static_cast<int>(item[0]);
        const int x = static_cast<int>(item[1]);
        const int cell = y * cols + x;
        out[cell] = laplacian_detail_value(in[cell], upsample_magic_sum(coarse_data, coarse_rows, coarse_cols, y, x));
    });
}

}  // namespace resampling
