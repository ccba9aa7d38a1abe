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

}  // namespace thermal
