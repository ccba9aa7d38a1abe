// What the flow and colour transport exports ask of the host's grid size: the range of
// their grids, and the memory estimate, refused for sizes the operations cannot run.
#pragma once

#include "runtime/export_frame.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace flow_common {

// (height, width) of a record, each widened to 64 bits with its sign.
inline sycl::range<2> record_range(std::int32_t height, std::int32_t width) {
    return {static_cast<std::size_t>(static_cast<std::int64_t>(height)),
            static_cast<std::size_t>(static_cast<std::int64_t>(width))};
}

// bytes_per_cell × width × height, or a refusal with 3: a width or height of zero or less,
// or a grid of 2^31 cells or more (the seeds of a grid are counted in a signed 32-bit
// integer).
inline Estimate grid_estimate_below_2_31_cells(std::int32_t width, std::int32_t height, std::uint64_t bytes_per_cell) {
    if (width > 0 && height > 0 && std::int64_t{width} * std::int64_t{height} >= (std::int64_t{1} << 31))
        return Estimate::refused(ORVO_STATUS_FAILURE);
    return grid_estimate(width, height, bytes_per_cell);
}

}  // namespace flow_common
