// How much shaping each level of the pyramid gets: the level count and its fraction, the depth
// the grid can hold, the weight that spreads the work over the levels, and a level's passes.
// Host arithmetic only; the driver and the plain reference loop both plan through it.
#pragma once

#include "resampling/pyramid.hpp"
#include "runtime/checked_int.hpp"
#include "thermal/shaper_parameters.hpp"

#include <algorithm>
#include <cmath>

namespace thermal_shaper {

struct LevelCount {
    float fraction;  // fractional part of the level-count argument
    int count;       // ceil of it; 0 or less means a single level
};

// x = log2(width * level_scale / height_scale); below 1 (or NaN) it is folded into [0, 1)
// by tanh(x - 1) + 1, so small grids still get a fraction of a level.
inline LevelCount level_count(int width, float level_scale, float height_scale) noexcept {
    float x = std::log2(static_cast<float>(width) * level_scale / height_scale);
    if (!(x >= 1.0f)) x = std::tanh(x - 1.0f) + 1.0f;
    // A ceiling outside the 32-bit range (or NaN) gives no coarser level.
    const float ceiling = std::ceil(x);
    const bool in_range = ceiling >= -2147483648.0f && ceiling < 2147483648.0f;
    return {x - std::floor(x), in_range ? static_cast<int>(ceiling) : 0};
}

// The pyramid depth actually built: the requested count, at least 1, at most what the grid holds
// while every level keeps at least 2 rows and 2 columns.
inline int pyramid_levels(int requested, int width, int height) noexcept {
    return resampling::pyramid_depth(requested, height, width, 2);
}

// 64 / (1 + q + q^2 + ... + q^(levels-1)) with q = (strength + 1) / 4; strength is >= 0 here.
inline float level_weight(float strength, int levels) noexcept {
    const float q = std::fma(0.25f, strength, 0.25f);
    float sum = 64.0f;
    float term = 1.0f;
    for (int link = 1; link < levels; ++link) {
        term = term * q;
        sum = std::fma(term, 64.0f, sum);
    }
    return 64.0f * 64.0f / sum;
}

// The shaping passes of one level.
struct PassPlan {
    float exponent;   // e = max(0, index - 1 + fraction)
    float amount;     // n, passes' worth of shaping (may be fractional)
    int count;        // P = ceil(n), saturated; no pass when 0 or less
    float last_part;  // n - floor(n): strength factor of the last pass
    float convexity;  // g = 1.5^e, weight of the curvature against the slope
};

inline PassPlan pass_plan(int index, float level_fraction, float level_weight) noexcept {
    PassPlan plan{};
    plan.exponent = std::max(0.0f, static_cast<float>(index - 1) + level_fraction);
    plan.amount = (index >= 1 ? 1.0f : level_fraction) * level_weight * std::exp2(-plan.exponent);
    plan.count = checked_int(std::ceil(plan.amount));
    plan.last_part = plan.amount - std::floor(plan.amount);
    plan.convexity = std::exp2(plan.exponent * 0.5849625f);  // 0.5849625 = log2(1.5)
    return plan;
}

// Strength of pass j: full for every pass but the last, which gets the fractional part
// (0 when the amount is whole).
inline float pass_strength(const PassPlan& plan, int pass, float strength) noexcept {
    return (pass < plan.count - 1 ? 1.0f : plan.last_part) * strength;
}

// Height differences of a level whose width is level_width cells times `slope_factor` are
// slopes; the passes divide their change by it again (multiply by `inverse`).
struct SlopeFactor {
    float inverse;  // ik = world_size / (level_width * height_scale)
    float factor;   // k = 1 / ik
};

inline SlopeFactor slope_factor(int level_width, float height_scale, float world_size) noexcept {
    const float inverse = world_size / (static_cast<float>(level_width) * height_scale);
    return {inverse, 1.0f / inverse};
}

// Whether a request's counts are numbers within 32 bits: the inputs of the level count
// (level_scale, height_scale) are finite, so is the strength where the level weight is made
// from it (two levels or more), and every level's pass count is a number that fits 32 bits.
// The pass counts are small whenever they are numbers; a NaN one would silently run nothing.
inline bool requests_bounded(const Parameters& p) {
    if (!all_finite(p.level_scale, p.height_scale)) return false;
    const LevelCount requested = level_count(p.width, p.level_scale, p.height_scale);
    const int levels = pyramid_levels(requested.count, p.width, p.height);
    const float magnitude = p.strength < 0.0f ? -p.strength : p.strength;
    if (levels > 1 && !all_finite(magnitude)) return false;
    const float weight = level_weight(magnitude, levels);
    for (int index = 0; index < levels; ++index) {
        if (!fitting_count(std::ceil(pass_plan(index, requested.fraction, weight).amount))) return false;
    }
    return true;
}

}  // namespace thermal_shaper
