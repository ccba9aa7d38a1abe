// The settings record of particle erosion: the host's record itself (orvo/erosion.h).
#pragma once

#include <orvo/erosion.h>

#include <cstddef>
#include <cstdint>

namespace parallel_erosion {

using Parameters = ::ParallelErosionParameters;

// The length of one cell in height units on a level of `columns` columns:
// world_size / ((float)columns x height_scale), the column count taken as a signed 32-bit value.
inline float cell_spacing(const Parameters& p, std::size_t columns) {
    return p.world_size / (static_cast<float>(static_cast<std::int32_t>(columns)) * p.height_scale);
}

}  // namespace parallel_erosion
