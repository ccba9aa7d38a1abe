// How deep the pit-filling pyramid goes: the level count follows the width, and a level is
// built only while both of its halved extents keep at least one cell.
#pragma once

#include "runtime/checked_int.hpp"

#include <sycl/sycl.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

namespace pit_filling {

// Levels the width asks for, the base included: log2(width / 128) in single precision,
// truncated towards zero (511 -> 1, 512 -> 2, 1024 -> 3). Below 2 nothing is filled.
inline int requested_levels(std::int32_t width) {
    return checked_int<int>(std::log2(static_cast<float>(width) * 0.0078125f));
}

// The extents of the levels that are built, base first: level k has (rows >> k, cols >> k)
// cells. A grid with fewer rows than the width's depth needs stops at its last level with
// at least one row (for a width of 4096, fewer than 16 rows); a level of no rows would
// leave the detail and the rebuild without a coarse cell to read.
inline std::vector<sycl::range<2>> level_ranges(sycl::range<2> base, std::int32_t width) {
    std::vector<sycl::range<2>> ranges{base};
    const int requested = requested_levels(width);
    while (static_cast<int>(ranges.size()) < requested) {
        const sycl::range<2> coarser{ranges.back()[0] / 2, ranges.back()[1] / 2};
        if (coarser[0] < 1 || coarser[1] < 1) break;
        ranges.push_back(coarser);
    }
    return ranges;
}

// Passes of the fill kernel on every coarser level.
inline constexpr int passes_per_level = 20;

}  // namespace pit_filling
