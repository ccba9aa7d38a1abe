// How deep the pit-filling pyramid goes: the level count follows the width, and a level is
// built only while both of its halved extents keep at least one cell.
#pragma once

#include "resampling/pyramid.hpp"
#include "runtime/checked_int.hpp"

#include <cmath>
#include <cstdint>

namespace pit_filling {

// Levels the width asks for, the base included: log2(width / 128) in single precision,
// truncated towards zero (511 -> 1, 512 -> 2, 1024 -> 3). Below 2 nothing is filled.
inline int requested_levels(std::int32_t width) {
    return checked_int<int>(std::log2(static_cast<float>(width) * 0.0078125f));
}

// Levels built over a rows x columns grid; level k has (rows >> k, columns >> k) cells. A grid
// with fewer rows than the width's depth needs stops at its last level with at least one row
// (for a width of 4096, fewer than 16 rows): a level of no rows would leave the detail and the
// rebuild without a coarse cell to read.
inline int pyramid_depth(std::int64_t rows, std::int64_t columns, std::int32_t width) {
    return resampling::pyramid_depth(requested_levels(width), rows, columns, 1);
}

// Passes of the fill kernel on every coarser level.
inline constexpr int passes_per_level = 20;

}  // namespace pit_filling
