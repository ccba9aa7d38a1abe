// The settings record of the median filter (the host's record itself, orvo/filters.h) and the
// window arithmetic behind the sample capacity.
#pragma once

#include <orvo/filters.h>

namespace median_filter {

using Parameters = ::MedianFilterParameters;

// Pass counts from this on are refused: the passes cannot be cancelled, and 2^31 of them take days.
inline constexpr unsigned iterations_limit = 0x80000000u;

// The number of integer offsets (dx, dy) in [-r, r]² with dx² + dy² <= r² + 2 (0 for r < 0):
// 9, 21, 37, 61, 89, 121, 161, 213 for radii 1 to 8. Always odd: the centre and symmetric pairs.
constexpr int circle_sample_count(int r) {
    int count = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (dx * dx + dy * dy <= r * r + 2) ++count;
    return count;
}

// The smallest power of two not below n (1 for 0).
constexpr unsigned next_power_of_two(unsigned n) {
    unsigned p = 1;
    while (p < n) p *= 2;
    return p;
}

// The largest radius whose window fits `capacity` samples.
constexpr int largest_radius_within(unsigned capacity) {
    int r = 0;
    while (static_cast<unsigned>(circle_sample_count(r + 1)) <= capacity) ++r;
    return r;
}

static_assert(circle_sample_count(1) == 9 && circle_sample_count(8) == 213 && circle_sample_count(9) == 261);
static_assert(next_power_of_two(circle_sample_count(8)) == 256 && largest_radius_within(256) == 8);

// The radius a pass uses: the host's, limited to `largest` (signed comparison); 0 or below
// means the grid stays as it is.
constexpr int effective_radius(int radius, int largest) { return radius < largest ? radius : largest; }

}  // namespace median_filter
