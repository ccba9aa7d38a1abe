// What each kernel of a weathering iteration does at one cell, over plain pointers to the level's
// grids: the kernels (on the stencil launcher) and the plain host loops call the same functions,
// so both do the same work per cell in the same order. `c` is the cell's flat index; a mask
// pointer is read only when its switch is on.
#pragma once

#include "runtime/stencil_launcher.hpp"
#include "thermal/thermal_cell.hpp"

namespace thermal {

// Adds the amount weathered on cell c (times the weathering mask when on) to loose and weathered.
template <bool Masked>
ORVO_STENCIL_INLINE inline void add_weathered(float amount, index_t c, float* loose, float* weathered,
                                              const float* mask) {
    if constexpr (Masked) amount = amount * mask[c];
    loose[c] += amount;
    weathered[c] += amount;
}

// Kernel 1 (weathering): the slope stored for the outflow and transfer, then the amount.
template <bool Masked>
ORVO_STENCIL_INLINE inline void weathering_cell(const Weathering& w, const Neighbourhood& around, index_t c,
                                                float* loose, float* weathered, float* slope, const float* mask) {
    const SlopeCurvature sc = slope_and_curvature(around);
    slope[c] = sc.slope;
    add_weathered<Masked>(weathered_amount(w, weathering_factor, sc.slope, sc.curvature, loose[c]), c, loose,
                          weathered, mask);
}

// Kernel 4 (window weathering): the drift stored for the window outflow and transfer, then the
// amount.
template <bool Masked>
ORVO_STENCIL_INLINE inline void window_weathering_cell(const Weathering& w, const Neighbourhood& around, index_t c,
                                                       float* loose, float* weathered, float* drift_x,
                                                       float* drift_y, const float* mask) {
    const SlopeCurvature sc = slope_and_curvature(around);
    const sycl::vec<float, 2> v = drift(w, sc);
    drift_x[c] = v[0];
    drift_y[c] = v[1];
    add_weathered<Masked>(weathered_amount(w, window_weathering_factor, sc.slope, sc.curvature, loose[c]), c, loose,
                          weathered, mask);
}

// Kernels 2 and 5 (outflow): the outflow capacity d of cell c, and minus what the cell can shed.
ORVO_STENCIL_INLINE inline void outflow_cell(float d, index_t c, const float* loose, float* outflow,
                                             float* next_loose) {
    outflow[c] = d;
    next_loose[c] = shed(loose[c], d);
}

// Kernels 3 and 6 (transfer) at the transfer rate `rate`: the next height and loose thickness of
// cell c from what it receives, `inflow`.
template <bool Masked>
ORVO_STENCIL_INLINE inline void transfer_cell(float inflow, float rate, float transit_loss, index_t c,
                                              const float* heights, const float* loose, const float* mask,
                                              float* next_loose, float* next_heights) {
    const float keep = kept_fraction(transit_loss, Masked ? mask[c] : 1.0f);
    const Transferred t = transfer(heights[c], loose[c], next_loose[c], inflow, keep, rate);
    next_heights[c] = t.height;
    next_loose[c] = t.loose;
}

// The same kernels over a whole level of rows x columns cells: each returns the pair of cell
// functions (interior, border) that the stencil launcher's bound form takes from its `bind()` and
// that the plain loops run row by row, over the grids' first cells.

// Runs cell(y, x, around) with the cell's 3 x 3 neighbourhood of `heights`, clamped on the border.
template <class Cell>
ORVO_STENCIL_INLINE inline auto neighbourhood_cells(const float* heights, index_t rows, index_t columns,
                                                    const Cell& cell) {
    return stencil::cell_functions(
        [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
            cell(y, x, read_interior_neighbourhood(stencil::Cells{heights, columns}, y, x));
        },
        [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
            cell(y, x, read_neighbourhood(stencil::Cells{heights, columns}, y, x, rows, columns));
        });
}

// Kernel 1.
template <bool Masked>
ORVO_STENCIL_INLINE inline auto weathering_cells(const Weathering& w, index_t rows, index_t columns,
                                                 const float* heights, float* loose, float* weathered, float* slope,
                                                 const float* mask) {
    return neighbourhood_cells(heights, rows, columns,
                               [=](index_t y, index_t x, const Neighbourhood& around) ORVO_STENCIL_INLINE {
                                   weathering_cell<Masked>(w, around, y * columns + x, loose, weathered, slope, mask);
                               });
}

// Kernel 4.
template <bool Masked>
ORVO_STENCIL_INLINE inline auto window_weathering_cells(const Weathering& w, index_t rows, index_t columns,
                                                        const float* heights, float* loose, float* weathered,
                                                        float* drift_x, float* drift_y, const float* mask) {
    return neighbourhood_cells(heights, rows, columns,
                               [=](index_t y, index_t x, const Neighbourhood& around) ORVO_STENCIL_INLINE {
                                   window_weathering_cell<Masked>(w, around, y * columns + x, loose, weathered,
                                                                  drift_x, drift_y, mask);
                               });
}

// Kernel 2.
ORVO_STENCIL_INLINE inline auto outflow_cells(float talus_drop, index_t rows, index_t columns, const float* heights,
                                              const float* loose, const float* slope, float* out, float* next_loose) {
    const auto store = [=](index_t y, index_t x, float d) ORVO_STENCIL_INLINE {
        outflow_cell(d, y * columns + x, loose, out, next_loose);
    };
    return stencil::cell_functions(
        [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
            const stencil::Cells h{heights, columns};
            store(y, x, interior_outflow(h, y, x, slope[y * columns + x], talus_drop));
        },
        [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
            const stencil::Cells h{heights, columns};
            store(y, x, outflow(h, y, x, rows, columns, slope[y * columns + x], talus_drop));
        });
}

// Kernel 5.
ORVO_STENCIL_INLINE inline auto window_outflow_cells(index_t rows, index_t columns, const float* heights,
                                                     const float* loose, const float* drift_x, const float* drift_y,
                                                     float* out, float* next_loose) {
    const auto store = [=](index_t y, index_t x, float d) ORVO_STENCIL_INLINE {
        outflow_cell(d, y * columns + x, loose, out, next_loose);
    };
    return stencil::cell_functions(
        [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
            const index_t c = y * columns + x;
            store(y, x, interior_window_outflow(stencil::Cells{heights, columns}, y, x, drift_x[c], drift_y[c]));
        },
        [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
            const index_t c = y * columns + x;
            store(y, x, window_outflow(stencil::Cells{heights, columns}, y, x, rows, columns, drift_x[c], drift_y[c]));
        });
}

// Kernel 3.
template <bool Masked>
ORVO_STENCIL_INLINE inline auto transfer_cells(float talus_drop, float transit_loss, index_t rows, index_t columns,
                                               const float* heights, const float* loose, const float* slope,
                                               const float* out, const float* mask, float* next_loose,
                                               float* next_heights) {
    const auto store = [=](index_t y, index_t x, float inflow) ORVO_STENCIL_INLINE {
        transfer_cell<Masked>(inflow, transfer_rate, transit_loss, y * columns + x, heights, loose, mask, next_loose,
                              next_heights);
    };
    const stencil::Cells h{heights, columns}, s{slope, columns}, l{loose, columns}, o{out, columns};
    return stencil::cell_functions(
        [=](index_t y, index_t x) ORVO_STENCIL_INLINE { store(y, x, interior_inflow(h, s, l, o, y, x, talus_drop)); },
        [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
            store(y, x, inflow(h, s, l, o, y, x, rows, columns, talus_drop));
        });
}

// Kernel 6.
template <bool Masked>
ORVO_STENCIL_INLINE inline auto window_transfer_cells(float transit_loss, index_t rows, index_t columns,
                                                      const float* heights, const float* loose, const float* out,
                                                      const float* drift_x, const float* drift_y, const float* mask,
                                                      float* next_loose, float* next_heights) {
    const auto store = [=](index_t y, index_t x, float inflow) ORVO_STENCIL_INLINE {
        transfer_cell<Masked>(inflow, window_transfer_rate, transit_loss, y * columns + x, heights, loose, mask,
                              next_loose, next_heights);
    };
    const stencil::Cells h{heights, columns}, l{loose, columns}, o{out, columns};
    const stencil::Cells dx{drift_x, columns}, dy{drift_y, columns};
    return stencil::cell_functions(
        [=](index_t y, index_t x) ORVO_STENCIL_INLINE { store(y, x, interior_window_inflow(h, l, o, dx, dy, y, x)); },
        [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
            store(y, x, window_inflow(h, l, o, dx, dy, y, x, rows, columns));
        });
}

}  // namespace thermal
