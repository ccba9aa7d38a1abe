// Float coordinates turned into grid and table indices: saturating conversions before the clamp,
// so that NaN or huge values can never address a cell outside the grid.
#pragma once

#include "runtime/checked_int.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace debris {

// trunc(v) clamped to [0, last]; NaN gives 0.
inline std::int64_t clamped_index(float v, std::int64_t last) {
    return sycl::clamp(checked_int<std::int64_t>(v), std::int64_t{0}, last);
}

// Cell (column, row) of a row-major grid with `columns` columns.
inline std::size_t cell_of(std::int64_t column, std::int64_t row, std::uint64_t columns) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
}

}  // namespace debris
