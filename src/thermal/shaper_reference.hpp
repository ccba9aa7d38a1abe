// Plain host loops of the thermal shaping passes, over the same per-cell arithmetic as the
// device kernels: the yardstick the device passes are checked and measured against. Not part
// of the library; tests and benchmarks include it.
#pragma once

#include "thermal/shaper_cell.hpp"
#include "thermal/shaper_extent.hpp"
#include "thermal/shaper_plan.hpp"

#include <utility>
#include <vector>

namespace thermal_shaper::reference {

template <bool Masked>
void shaping_pass(const float* source, float* destination, const float* mask, Extent<2> extent, float k, float g,
                  float pass_strength, float ik) {
    const int width = extent.width();
    const int height = extent.height();
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int cell = y * width + x;
            const float weight = Masked ? mask[cell] : 0.0f;
            destination[cell] = shape_cell<Masked>(source, x, y, extent, k, g, pass_strength, weight, ik);
        }
    }
}

// The passes of one level of index `index`, in place on `heights`.
inline void level_passes(std::vector<float>& heights, const float* mask, Extent<2> extent, int index,
                         float level_fraction, float level_weight, float strength, float height_scale,
                         float world_size) {
    const PassPlan plan = pass_plan(index, level_fraction, level_weight);
    const SlopeFactor slope = slope_factor(extent.width(), height_scale, world_size);
    std::vector<float> scratch(heights.size());
    for (int pass = 0; pass < plan.count; ++pass) {
        const float s = pass_strength(plan, pass, strength);
        if (mask != nullptr) {
            shaping_pass<true>(heights.data(), scratch.data(), mask, extent, slope.factor, plan.convexity, s,
                               slope.inverse);
        } else {
            shaping_pass<false>(heights.data(), scratch.data(), nullptr, extent, slope.factor, plan.convexity, s,
                                slope.inverse);
        }
        heights.swap(scratch);
    }
}

}  // namespace thermal_shaper::reference
