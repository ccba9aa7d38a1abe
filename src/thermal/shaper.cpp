#include "thermal/shaper.hpp"

#include "resampling/pyramid.hpp"
#include "thermal/shaper_passes.hpp"
#include "thermal/shaper_plan.hpp"

#include <utility>

namespace thermal_shaper {

ThermalShaper::ThermalShaper(sycl::queue* queue_, float* heights, float* mask, const Parameters* parameters_,
                             const HostCallbacks* callbacks, HostCallbacks& file_copy)
    : SimulationBase(queue_, callbacks, file_copy),
      parameters(*parameters_),
      queue(queue_),
      base_level(*queue_,
                 sycl::range<2>(static_cast<std::size_t>(parameters_->height), static_cast<std::size_t>(parameters_->width)),
                 heights, mask),
      level_weight(64.0f) {}

void ThermalShaper::process() {
    const Extent<2> extent = base_level.extent;

    // The grid as the host passed it, for the final blend.
    usm_ptr<float, 2> input(base_level.heights.state->range, *queue);
    queue->memcpy(input.state->data, base_level.heights.state->data, input.state->bytes());

    // Orientation, decided once: a negative strength shapes the heights as they are (with its
    // magnitude); any other strength, NaN included, shapes the negated heights, which the final
    // blend negates back.
    const bool negated = !(parameters.strength < 0.0f);
    if (negated) {
        submit_negate(*queue, base_level.heights.state->data, extent);
    } else {
        parameters.strength = -parameters.strength;
    }

    const LevelCount requested = level_count(extent.width(), parameters.level_scale, parameters.height_scale);
    level_fraction = requested.fraction;
    const int levels = pyramid_levels(requested.count, extent.width(), extent.height());

    resampling::Pyramid<LaplacianLevel> pyramid(
        base_level, levels, [](LaplacianLevel& finer, int) { return finer.create_subsequent_level(); });

    level_weight = thermal_shaper::level_weight(parameters.strength, levels);

    const bool masked = base_level.mask.state->data != nullptr;
    pyramid.collapse(
        [&](LaplacianLevel& level, int) {
            if (masked) {
                process_level<0, true>(level);
            } else {
                process_level<0, false>(level);
            }
        },
        [&](LaplacianLevel& coarse, LaplacianLevel&) { coarse.reconstruct_previous_level(parameters); });

    submit_blend(*queue, base_level.heights.state->data, input.state->data, extent, parameters.blend, negated);
    // Releasing `input` waits for the queue.
}

template <int Variant, bool Masked>
void ThermalShaper::process_level(LaplacianLevel& level) {
    const PassPlan plan = pass_plan(level.index, level_fraction, level_weight);
    usm_ptr<float, 2> scratch(level.heights.state->range, *queue);

    const SlopeFactor slope = slope_factor(level.extent.width(), parameters.height_scale, parameters.world_size);
    float* heights = level.heights.state->data;
    const float* mask = Masked ? level.mask.state->data : nullptr;

    float* source = heights;
    float* destination = scratch.state->data;
    for (int pass = 0; pass < plan.count; ++pass) {
        submit_shaping_pass<Masked>(*queue, source, destination, mask, level.extent, slope.factor, plan.convexity,
                                    pass_strength(plan, pass, parameters.strength), slope.inverse);
        std::swap(source, destination);
    }
    // After an odd number of passes the result stands in the scratch array; the heights array
    // keeps its identity (on the base level it is the one written back to the host).
    if (source != heights) queue->memcpy(heights, source, scratch.state->bytes());
    // Releasing `scratch` waits for the queue.
}

}  // namespace thermal_shaper
