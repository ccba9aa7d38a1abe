// The per-cell arithmetic of the median filter, shared by every launch form and the plain loops:
// gather the circular window through a reader, sort it, and average the three middle samples.
#pragma once

#include "filters/median_parameters.hpp"
#include "runtime/stencil_launcher.hpp"

#include <cstdint>
#include <limits>
#include <type_traits>

namespace median_filter {

// The window of radius R: its sample count and the sorting network's width (the next power of
// two; the entries beyond the samples are filled with NaN, which ranks above every number).
template <int R>
struct Window {
    static_assert(R >= 1, "a window has a radius of at least 1");
    static constexpr int count = circle_sample_count(R);
    static constexpr int width = static_cast<int>(next_power_of_two(static_cast<unsigned>(count)));
};

// Orders a pair ascending, NaN ranking above every number (and equal to NaN): a total order,
// so the network sorts the samples with any NaN at the end.
ORVO_STENCIL_INLINE inline void order_pair(float& a, float& b) {
    const bool swap = a > b || a != a;
    const float lo = swap ? b : a;
    const float hi = swap ? a : b;
    a = lo;
    b = hi;
}

// The filtered value of one cell: `read(dy, dx)` gives the sample at the offset (row, column)
// from the cell, for every dy, dx in [-R, R] with dx² + dy² <= R² + 2, gathered row by row.
// Result: (s[m + 1] + s[m] + s[m - 1]) x 0.333333 over the sorted samples s, m = count / 2.
template <int R, class Read>
ORVO_STENCIL_INLINE inline float window_median(const Read& read) {
    constexpr int width = Window<R>::width;
    float s[width];
    int count = 0;
    for (int dy = -R; dy <= R; ++dy)
        for (int dx = -R; dx <= R; ++dx)
            if (dx * dx + dy * dy <= R * R + 2) s[count++] = read(dy, dx);
    for (int i = Window<R>::count; i < width; ++i) s[i] = std::numeric_limits<float>::quiet_NaN();
    // Bitonic network: blocks of k sorted alternately ascending and descending, then merged.
    for (int k = 2; k <= width; k *= 2)
        for (int j = k / 2; j > 0; j /= 2)
            for (int i = 0; i < width; ++i) {
                const int l = i ^ j;
                if (l <= i) continue;
                if ((i & k) == 0)
                    order_pair(s[i], s[l]);
                else
                    order_pair(s[l], s[i]);
            }
    constexpr int m = Window<R>::count / 2;
    return (s[m + 1] + s[m] + s[m - 1]) * 0.333333f;
}

// Row or column y + d clamped into [0, n - 1]: cells beyond the edge repeat the edge.
inline std::int64_t clamp_cell(std::int64_t v, std::int64_t n) { return v < 0 ? 0 : (v > n - 1 ? n - 1 : v); }

// Calls f(std::integral_constant<int, R>) for the radius r in [1, Largest].
template <int Largest, class F>
void with_radius(int r, F&& f) {
    if constexpr (Largest >= 1) {
        if (r == Largest) {
            f(std::integral_constant<int, Largest>{});
            return;
        }
        with_radius<Largest - 1>(r, f);
    }
}

}  // namespace median_filter
