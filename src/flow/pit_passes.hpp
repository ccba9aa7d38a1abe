// One pit-filling pass over a level: the fill kernel writes the new heights into a scratch
// grid (and marks the cells it sets), the copy kernel commits them. Every cell of a pass
// reads the heights of the previous pass only.
#pragma once

#include <sycl/sycl.hpp>

namespace pit_filling {

// The pass of the pyramid: marks in `fill_mask` (1.0) every cell it sets and leaves the other
// cells of the mask as they were. The three grids have the same range.
void fill_pass(sycl::queue& queue, sycl::buffer<float, 2>& heights, sycl::buffer<float, 2>& scratch,
               sycl::buffer<float, 2>& fill_mask);

// The same pass without a mask: the same heights.
void fill_pass(sycl::queue& queue, sycl::buffer<float, 2>& heights, sycl::buffer<float, 2>& scratch);

// to(y, x) = from(y, x) for every cell; the two grids have the same range.
void copy_grid(sycl::queue& queue, sycl::buffer<float, 2>& from, sycl::buffer<float, 2>& to);

}  // namespace pit_filling
