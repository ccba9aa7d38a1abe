// One pass of the separable fractional-radius box blur over a square n x n grid of
// device memory: every line (row) of `src` is blurred and written to `dst`, either in
// the same layout (KeepLayout) or transposed. A keep-layout pass followed by a
// transposing pass blurs one axis twice and exchanges rows and columns; two such pairs
// blur both axes twice and restore the orientation.
#pragma once

#include <cstddef>
#include <cstdint>

#include <sycl/sycl.hpp>

#include "resampling/blur_line.hpp"

namespace blur::detail {

// One work item per line; it runs the whole line alone, so `src` and `dst` must be
// distinct arrays of n * n floats on the queue's device. The first template argument
// is kept for the callers' spelling and has no effect. Submits one kernel and returns
// without waiting; a negative or NaN radius counts as 0, and n <= 0 submits nothing.
template <bool Unused, bool KeepLayout>
void fastblur_half_pass(sycl::queue& q, float* src, float* dst, int n, float radius) {
    if (n <= 0) return;
    const Window win = make_window(radius);
    q.parallel_for(sycl::range<1>(static_cast<std::size_t>(n)), [=](sycl::item<1> item) {
        const std::int64_t line = static_cast<std::int64_t>(item[0]);
        const std::int64_t size = n;
        blur_line(src + line * size, n, win, [=](int k, float value) {
            if constexpr (KeepLayout) {
                dst[line * size + k] = value;
            } else {
                dst[k * size + line] = value;
            }
        });
    });
}

}  // namespace blur::detail
