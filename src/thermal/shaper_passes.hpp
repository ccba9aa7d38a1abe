// Kernel submissions of thermal shaping on device arrays: one shaping pass, the negation of
// the heights and the final blend. None waits; each runs one work item per cell, after the
// work already on the in-order queue. Cells are indexed in signed 32-bit arithmetic.
#pragma once

#include "thermal/shaper_cell.hpp"
#include "thermal/shaper_extent.hpp"

#include <sycl/sycl.hpp>

namespace thermal_shaper {

// Writes every cell of `destination` with one shaping step of `source` (distinct arrays).
// `mask` is read only when Masked.
template <bool Masked>
void submit_shaping_pass(sycl::queue& queue, const float* source, float* destination, const float* mask,
                         Extent<2> extent, float k, float g, float pass_strength, float ik) {
    queue.parallel_for(extent.range(), [=](sycl::item<2> item) {
        const int y = static_cast<int>(item[0]);
        const int x = static_cast<int>(item[1]);
        const int cell = y * extent.width() + x;
        const float weight = Masked ? mask[cell] : 0.0f;
        destination[cell] = shape_cell<Masked>(source, x, y, extent, k, g, pass_strength, weight, ik);
    });
}

// Negates every cell in place.
inline void submit_negate(sycl::queue& queue, float* heights, Extent<2> extent) {
    queue.parallel_for(extent.range(), [=](sycl::item<2> item) {
        const int cell = static_cast<int>(item[0]) * extent.width() + static_cast<int>(item[1]);
        heights[cell] = -heights[cell];
    });
}

// heights := input + (heights, negated back when `negated`, - input) * blend.
inline void submit_blend(sycl::queue& queue, float* heights, const float* input, Extent<2> extent, float blend,
                         bool negated) {
    queue.parallel_for(extent.range(), [=](sycl::item<2> item) {
        const int cell = static_cast<int>(item[0]) * extent.width() + static_cast<int>(item[1]);
        heights[cell] = blend_cell(heights[cell], input[cell], blend, negated);
    });
}

}  // namespace thermal_shaper
