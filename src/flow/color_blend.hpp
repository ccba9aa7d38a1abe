// The per-batch update of one cell: a visited cell's colours move toward the mean of what the
// paths brought, weighed against its own colour, and its working height rises with its visits.
#pragma once

#include <sycl/sycl.hpp>

namespace color_transport {

// The weight of a cell's own colour in the blend: 16 / (color_inertia + 0.1) - 14.
inline float own_colour_weight(float color_inertia) { return 16.0f / (color_inertia + 0.1f) + (-14.0f); }

// The height a visit adds: raise x 1e-5.
inline float raise_step(float raise) { return 9.9999997e-06f * raise; }

// The constants of one batch's update.
struct BlendStep {
    float weight;      // of the arriving colours (the batch weight)
    float own_weight;  // of the cell's own colour
    float blend;       // share of the way to the target taken per batch
    float raise_step;  // height added per visit
};

// Updates one cell from its visit count and colour sums; the caller clears those afterwards.
// Where 1 / (weight x visits + own_weight) is not finite the colours stay as they are.
inline void blend_cell(const BlendStep& step, float visits, const float sums[3], float* colours[3], float& height) {
    if (visits > 0.0f) {
        const float inv = 1.0f / sycl::fma(step.weight, visits, step.own_weight);
        if (sycl::isfinite(inv)) {
            for (int k = 0; k < 3; ++k) {
                const float col = *colours[k];
                const float target = sycl::fma(step.weight, sums[k], step.own_weight * col);
                *colours[k] = sycl::fma(target * inv - col, step.blend, col);
            }
        }
    }
    height = sycl::fma(visits, step.raise_step, height);
}

}  // namespace color_transport
