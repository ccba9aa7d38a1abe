// Plain host loops of thermal shaping — the passes of one level and the whole operation — over
// the same per-cell arithmetic as the device kernels: the yardstick the device path is checked
// and measured against. Not part of the library; tests and benchmarks include it.
#pragma once

#include "resampling/magic_arithmetic.hpp"
#include "resampling/pyramid.hpp"
#include "runtime/stencil_launcher.hpp"
#include "thermal/shaper_cell.hpp"
#include "thermal/shaper_extent.hpp"
#include "thermal/shaper_parameters.hpp"
#include "thermal/shaper_plan.hpp"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace thermal_shaper::reference {

// One shaping pass over every cell, in the shape the host processor runs the pass kernel (one
// work item per cell): rows spread over a team from 16384 cells on, each row a loop of
// independent cells.
template <bool Masked>
void shaping_pass(const float* source, float* destination, const float* mask, Extent<2> extent, float k, float g,
                  float pass_strength, float ik) {
    const int width = extent.width();
    const int height = extent.height();
    const bool parallel = static_cast<long long>(width) * height >= 16384;
#pragma omp parallel for schedule(static) if (parallel)
    for (int y = 0; y < height; ++y) {
        ORVO_STENCIL_INDEPENDENT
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

// One pyramid level on the host: heights, detail (against its coarser level) and mask
// (empty when there is none).
struct Level {
    Extent<2> extent;
    std::vector<float> heights, detail, mask;
};

// The next coarser level of `fine`, filling the detail of `fine`.
inline Level coarser_level(Level& fine) {
    const int cols = fine.extent.width(), rows = fine.extent.height();
    Level coarse{Extent<2>(cols / 2, rows / 2), {}, {}, {}};
    const int coarse_cols = coarse.extent.width(), coarse_rows = coarse.extent.height();
    const auto halve = [&](const std::vector<float>& src) {
        std::vector<float> dst(static_cast<std::size_t>(coarse_cols) * coarse_rows);
        for (int y = 0; y < coarse_rows; ++y)
            for (int x = 0; x < coarse_cols; ++x)
                dst[static_cast<std::size_t>(y * coarse_cols + x)] =
                    resampling::downsample_magic_value(src.data(), rows, cols, y, x);
        return dst;
    };
    coarse.heights = halve(fine.heights);
    if (!fine.mask.empty()) coarse.mask = halve(fine.mask);
    fine.detail.resize(fine.heights.size());
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const int cell = y * cols + x;
            fine.detail[cell] = resampling::laplacian_detail_value(
                fine.heights[cell],
                resampling::upsample_magic_sum(coarse.heights.data(), coarse_rows, coarse_cols, y, x));
        }
    }
    return coarse;
}

// Rewrites the heights of `fine` from `coarse` and the detail of `fine`.
inline void rebuild(Level& fine, const Level& coarse, float detail_scale) {
    const int cols = fine.extent.width(), rows = fine.extent.height();
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const int cell = y * cols + x;
            const float sum = resampling::upsample_magic_sum(coarse.heights.data(), coarse.extent.height(),
                                                             coarse.extent.width(), y, x);
            fine.heights[cell] = rebuild_cell(sum, fine.detail[cell], detail_scale);
        }
    }
}

// The whole operation on host vectors, step by step: orientation, level count and depth cap,
// pyramid, level weight, passes from the coarsest level with a rebuild after each, blend.
// `mask` is empty when there is none.
inline void shape(std::vector<float>& heights, const std::vector<float>& mask, const Parameters& p) {
    const std::vector<float> input = heights;
    const bool negated = !(p.strength < 0.0f);
    const float strength = negated ? p.strength : -p.strength;

    Level base{Extent<2>(p.width, p.height), heights, {}, mask};
    if (negated)
        for (float& v : base.heights) v = -v;

    const LevelCount requested = level_count(p.width, p.level_scale, p.height_scale);
    const int levels = pyramid_levels(requested.count, p.width, p.height);
    resampling::Pyramid<Level> pyramid(
        base, levels, [](Level& finer, int) { return std::make_unique<Level>(coarser_level(finer)); });
    const float weight = level_weight(strength, levels);

    pyramid.collapse(
        [&](Level& level, int position) {  // the level's index is levels - 1 - position
            level_passes(level.heights, level.mask.empty() ? nullptr : level.mask.data(), level.extent,
                         levels - 1 - position, requested.fraction, weight, strength, p.height_scale, p.world_size);
        },
        [&](const Level& coarse, Level& finer) { rebuild(finer, coarse, p.detail_scale); });

    for (std::size_t i = 0; i < heights.size(); ++i)
        heights[i] = blend_cell(base.heights[i], input[i], p.blend, negated);
}

}  // namespace thermal_shaper::reference
