// Per-cell arithmetic of pit filling: the lowest and second-lowest neighbour heights of a
// cell, the height a pass gives it and whether the pass marks it, and the rebuild of a finer
// cell around marked coarse cells. Plain inline functions: the kernels and the plain OpenMP
// loops of tests and benchmarks evaluate these. Those of an interior cell are forced inline, so
// that a row of cells vectorises.
#pragma once

#include "resampling/magic_arithmetic.hpp"
#include "runtime/deliverable.hpp"
#include "runtime/stencil_launcher.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace pit_filling {

using index_t = std::int64_t;

// The starting value of both running minima: the largest finite float.
inline constexpr float no_neighbour = 3.4028235e38f;

// The lowest and second-lowest of the neighbour heights seen so far, equal values counted
// separately.
struct LowestTwo {
    float low = no_neighbour;
    float second = no_neighbour;
};

// Takes one more neighbour height v. Written as selects so that a row of cells vectorises:
// v < low moves low to second; otherwise second becomes v unless v >= second. A NaN v fails
// both comparisons and so becomes second; a later lower value can still push it out.
ORVO_STENCIL_INLINE inline void take(LowestTwo& t, float v) {
    const bool lower = v < t.low;
    const float second = lower ? t.low : (v >= t.second ? t.second : v);
    t.low = lower ? v : t.low;
    t.second = second;
}

// A grid is read through any callable g(row, column) -> float.

// The neighbours of cell (y, x) of a grid of rows x cols, cut to the grid, row by row from
// the top and left to right, without the cell itself.
template <class Grid>
inline LowestTwo lowest_two_neighbours(const Grid& g, index_t y, index_t x, index_t rows, index_t cols) {
    LowestTwo t;
    for (index_t dy = -1; dy <= 1; ++dy) {
        const index_t r = y + dy;
        if (r < 0 || r >= rows) continue;
        for (index_t dx = -1; dx <= 1; ++dx) {
            const index_t c = x + dx;
            if (c < 0 || c >= cols || (dy == 0 && dx == 0)) continue;
            take(t, g(r, c));
        }
    }
    return t;
}

// The same for a cell with all eight neighbours inside the grid, in the same order.
template <class Grid>
ORVO_STENCIL_INLINE inline LowestTwo lowest_two_interior(const Grid& g, index_t y, index_t x) {
    LowestTwo t;
    take(t, g(y - 1, x - 1));
    take(t, g(y - 1, x));
    take(t, g(y - 1, x + 1));
    take(t, g(y, x - 1));
    take(t, g(y, x + 1));
    take(t, g(y + 1, x - 1));
    take(t, g(y + 1, x));
    take(t, g(y + 1, x + 1));
    return t;
}

// The height m a pass compares a cell with: the second-lowest neighbour, or the only
// neighbour of a cell that has just one.
ORVO_STENCIL_INLINE inline float fill_level(LowestTwo t) { return t.second == no_neighbour ? t.low : t.second; }

// Whether a pass sets a cell of height h: when m >= h. A NaN on either side fails the
// comparison: the cell is kept and left unmarked. (Separate functions rather than one that
// returns height and mark together: a row of cells then vectorises.)
ORVO_STENCIL_INLINE inline bool sets_cell(float h, float m) { return m >= h; }

// The cell's height after the pass: raised to m when set, else kept.
ORVO_STENCIL_INLINE inline float filled_height(float h, float m) { return sets_cell(h, m) ? m : h; }

// The cell's mask after the pass: 1.0 when set, else what it held. Stored to every cell (the
// same value where unmarked), so a row of cells needs no conditional store.
ORVO_STENCIL_INLINE inline float mask_after(float h, float m, float mask_before) {
    return sets_cell(h, m) ? 1.0f : mask_before;
}

// Rebuild of a finer cell from its coarse level: the doubled coarse height plus the cell's
// detail, where none of the (up to four) coarse cells that feed it is marked; the doubled
// coarse height alone elsewhere. `mask_sum` and `height_sum` are the doubling sums
// (resampling::upsample_magic_sum) of the coarse mask and heights. The comparison is
// ordered: a NaN mask sum drops the detail. Adding -0.0 leaves every value unchanged. The
// scaling and the addition are one fused multiply-add in Orvo.AdaptiveCpp.
template <bool OneApi = deliverable::oneapi>
inline float rebuilt_height(float height_sum, float mask_sum, float detail) {
    const bool keep = mask_sum * 0.0625f < 0.001f;
    return deliverable::mul_add<OneApi>(0.0625f, height_sum, keep ? detail : -0.0f);
}

}  // namespace pit_filling
