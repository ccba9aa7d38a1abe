// The per-batch update of one cell: a visited cell's colours move toward the mean of what the
// paths brought, weighed against its own colour, and its working height rises with its visits.
#pragma once

#include "runtime/deliverable.hpp"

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

// A colour `blend` of the way to target x inv: col + (target inv - col) blend as one fused
// multiply-add in Orvo.AdaptiveCpp, blend inv target + (1 - blend) col in Orvo.oneAPI.
template <bool OneApi = deliverable::oneapi>
inline float blended_colour(float col, float target, float inv, float blend) {
    if constexpr (OneApi) {
        return blend * inv * target + (1.0f - blend) * col;
    } else {
        return sycl::fma(target * inv - col, blend, col);
    }
}

// Updates one cell from its visit count and colour sums; the caller clears those afterwards.
// Where 1 / (weight x visits + own_weight) is not finite the colours stay as they are.
template <bool OneApi = deliverable::oneapi>
inline void blend_cell(const BlendStep& step, float visits, const float sums[3], float* colours[3], float& height) {
    if (visits > 0.0f) {
        const float inv = 1.0f / deliverable::mul_add<OneApi>(step.weight, visits, step.own_weight);
        if (sycl::isfinite(inv)) {
            for (int k = 0; k < 3; ++k) {
                const float col = *colours[k];
                const float target = deliverable::mul_add<OneApi>(step.weight, sums[k], step.own_weight * col);
                *colours[k] = blended_colour<OneApi>(col, target, inv, step.blend);
            }
        }
    }
    height = deliverable::mul_add<OneApi>(visits, step.raise_step, height);
}

}  // namespace color_transport
