// Per-pixel work sized by prefix sums: a kernel counts the cells of each item (a rock, a
// triangle), the host forms the inclusive running sums of the counts, and a second kernel runs
// one work item per counted cell, which finds its item by binary search over the sums.
//
// Sums, totals and work-item indices are unsigned 64-bit, so counts that total 2^32 or more
// neither wrap nor shorten the launch; below that they equal the 32-bit sums exactly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace prefix_work {

using sum_t = std::uint64_t;

// sums[i] = counts[0] + ... + counts[i] for i < n; returns the total (0 for n = 0).
template <class Count>
inline sum_t inclusive_sums(const Count* counts, std::size_t n, sum_t* sums) noexcept {
    sum_t s = 0;
    for (std::size_t i = 0; i < n; ++i) {
        s += static_cast<sum_t>(counts[i]);
        sums[i] = s;
    }
    return s;
}

// The item that work item j belongs to: the first i in [0, n) with sums[i] > j, given
// inclusive sums over n items and j below sums[n - 1]. Items with no cells (their sum equals
// the previous one) are never found. Callable in kernels.
inline std::size_t item_of(const sum_t* sums, std::size_t n, sum_t j) noexcept {
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (sums[mid] > j) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

// The position of work item j within its item's own cells.
inline sum_t index_within(const sum_t* sums, std::size_t item, sum_t j) noexcept {
    return item == 0 ? j : j - sums[item - 1];
}

}  // namespace prefix_work
