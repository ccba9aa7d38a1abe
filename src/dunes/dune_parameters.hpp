// The settings record of the dune simulation (the host's record itself, orvo/dunes.h), the
// values a run derives from it once, and the requests it refuses.
#pragma once

#include "runtime/checked_int.hpp"

#include <orvo/dunes.h>

#include <sycl/sycl.hpp>

#include <cmath>
#include <cstdint>

namespace arrakis {

// duration: ceil(duration x 2560) time steps; angle: angle of repose in degrees; terrain_size and
// height_scale with width: the cell size in height units; reserved1, reserved2, detail_size: never read.
using Parameters = ::DuneParameters;

// The fewest cells a side: the blur's lines need 2 x 12 + 2 samples, and a saltation hop
// (up to 25 cells) must stay shorter than the grid for the periodic wrap.
inline constexpr int smallest_side = 26;

// Time steps of a run: ceil(duration x 2560); a NaN or non-positive duration makes none, and
// counts beyond 32 bits saturate.
inline int step_count(float duration) {
    const float steps = std::ceil(duration * 2560.0f);
    return steps > 0.0f ? checked_int<int>(steps) : 0;
}

// The horizontal size of a cell in height units: terrain_size / ((float)cols x height_scale).
inline float cell_size_of(const Parameters& p) {
    return p.terrain_size / (static_cast<float>(p.width) * p.height_scale);
}

// The slope threshold of the avalanche passes, a height difference between neighbours:
// cell_size x atan(angle in radians), the arc tangent taken in double precision.
inline float repose_drop_of(float cell_size, float angle) {
    const double radians = static_cast<double>(angle * 0.0055555557f) * 3.141592653589793;
    return cell_size * static_cast<float>(std::atan(radians));
}

// Whether a run can take the record: a square grid of at least 26 cells a side and fewer than
// 2^31 cells, a cell size and reciprocal that are positive and finite, an angle that is a number.
inline bool accepts(const Parameters& p) {
    if (p.width != p.height || p.width < smallest_side) return false;
    if (static_cast<std::int64_t>(p.width) * p.height >= (std::int64_t{1} << 31)) return false;
    const float k = cell_size_of(p);
    const float inverse = 1.0f / k;
    if (!(k > 0.0f && std::isfinite(k) && inverse > 0.0f && std::isfinite(inverse))) return false;
    if (std::isnan(p.angle)) return false;
    // A step count beyond 32 bits would keep the call busy for hours before it first asks the host
    // whether to stop; a NaN or non-positive duration stays a run without steps.
    const float steps = std::ceil(p.duration * 2560.0f);
    return !(steps > 0.0f) || fitting_count<int>(steps).has_value();
}

// The values every kernel of a run takes along, computed once before the first step.
struct StepValues {
    std::uint32_t cols;           // row length of every grid
    std::int32_t rows;
    float cell_size;              // k
    float inv_cell_size;          // 1 / k
    float repose_drop;            // avalanche threshold of the full passes
    sycl::vec<unsigned, 2> size;  // (cols, rows)
    sycl::float2 extent;          // ((float)cols, (float)rows): the wrap-around lengths
    sycl::float2 wind;            // (1, 0): the wind blows along increasing x
    std::uint32_t trace_steps;    // cols / 16: the output map's path length
    float half;                   // 0.5 x trace_steps
    float scale;                  // 2 / trace_steps

    static StepValues from(const Parameters& p, std::int64_t rows, std::int64_t cols) {
        StepValues v{};
        v.cols = static_cast<std::uint32_t>(cols);
        v.rows = static_cast<std::int32_t>(rows);
        v.cell_size = p.terrain_size / (static_cast<float>(static_cast<std::int32_t>(cols)) * p.height_scale);
        v.inv_cell_size = 1.0f / v.cell_size;
        v.repose_drop = repose_drop_of(v.cell_size, p.angle);
        v.size = sycl::vec<unsigned, 2>(static_cast<unsigned>(cols), static_cast<unsigned>(rows));
        v.extent = sycl::float2(static_cast<float>(cols), static_cast<float>(rows));
        v.wind = sycl::float2(1.0f, 0.0f);
        v.trace_steps = static_cast<std::uint32_t>(cols) >> 4;
        v.half = 0.5f * static_cast<float>(v.trace_steps);
        v.scale = 2.0f / static_cast<float>(v.trace_steps);
        return v;
    }
};

}  // namespace arrakis
