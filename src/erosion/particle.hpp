// An erosion particle with the trail of its latest pass, and the two grid helpers its walk uses:
// the bilinear sample and the inner window a walk stays in.
#pragma once

#include <sycl/sycl.hpp>

#include <cstdint>

namespace parallel_erosion {

// Trail points a pass records at most: the start and eleven steps.
inline constexpr int trail_capacity = 12;

// Below this a `last_height` has not been taken from the terrain yet.
inline constexpr float height_unset_limit = -999999.0f;
// The value a spawn writes into `last_height` (bits 0xC97423FE).
inline constexpr float height_unset = -999999.875f;

struct alignas(256) Particle {
    float trail_height[trail_capacity];
    float trail_rise[trail_capacity];
    sycl::float2 trail_position[trail_capacity];
    sycl::float2 position;
    std::uint32_t trail_length;
    std::uint32_t total_steps;
    std::uint32_t climbs;
    std::uint8_t stuck;
    std::uint8_t finished;
    float last_height;
    float previous_height;
    float sediment;
    std::uint32_t direction_index;
};

static_assert(sizeof(Particle) == 256 && alignof(Particle) == 256);

// True when (x, y) lies in the window of a w x h grid in which the bilinear sample needs no
// clamping: x in [0.5, w - 1.5), y in [0.5, h - 1.5). NaN coordinates lie outside.
inline bool inside_window(float x, float y, int w, int h) {
    return x >= 0.5f && y >= 0.5f && x < static_cast<float>(w) - 1.5f && y < static_cast<float>(h) - 1.5f;
}

// The bilinear height of `grid` (any accessor of a float grid) at `position`, cell centres at
// half-integer coordinates; `gradient` receives the bilinear gradient in height units per cell.
template <class Grid>
inline float sample(const Grid& grid, sycl::float2 position, sycl::float2& gradient) {
    const int w = static_cast<int>(grid.get_range()[1]);
    const int h = static_cast<int>(grid.get_range()[0]);
    const float qx = position.x() - 0.5f;
    const float qy = position.y() - 0.5f;
    const int tx = static_cast<int>(qx);
    const int ty = static_cast<int>(qy);
    const int x0 = sycl::max(tx, 0), y0 = sycl::max(ty, 0);
    const int x1 = sycl::min(tx + 1, w - 1), y1 = sycl::min(ty + 1, h - 1);
    const float fx = qx - sycl::floor(qx);
    const float fy = qy - sycl::floor(qy);
    const auto at = [&](int r, int c) { return grid[sycl::id<2>(static_cast<std::size_t>(r), static_cast<std::size_t>(c))]; };
    const float a = at(y0, x0), b = at(y0, x1), c = at(y1, x0), e = at(y1, x1);
    gradient = sycl::float2((b - a) * (1.0f - fy) + (e - c) * fy, (c - a) * (1.0f - fx) + (e - b) * fx);
    return (1.0f - fy) * (a * (1.0f - fx) + b * fx) + fy * (c * (1.0f - fx) + e * fx);
}

}  // namespace parallel_erosion
