// How deep the erosion pyramid goes, how many iterations each level runs and the per-level
// factors of the cut and the shaping. Host code: the driver plans with it before any kernel runs.
//
// Level indices k count from the coarsest level (0) to the base level (L - 1). Every ramp here
// has the form t(m) = (m - c) + c e^(-m / c): 0 with zero slope at m = 0, then close to m - c.
#pragma once

#include "erosion/erosion_parameters.hpp"
#include "resampling/pyramid.hpp"
#include "runtime/checked_int.hpp"
#include "runtime/deliverable.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace parallel_erosion {

// (m - c) + c e^(rate m), rate = -1 / c, with the product added as the deliverable contracts
// (one fused step in Orvo.AdaptiveCpp).
template <bool OneApi = deliverable::oneapi>
inline float ramp(float m, float c, float rate) {
    return deliverable::mul_add<OneApi>(std::exp(m * rate), c, m - c);
}

// The feature length with its ratio to world_size r kept below 11/30: r above 0.2 becomes
// 0.36666667 - 0.16666667 / (6r - 0.20000005), continuous with slope 1 at 0.2.
template <bool OneApi = deliverable::oneapi>
inline float normalised_feature_length(const Parameters& p) {
    float r = (1.0f / p.world_size) * p.feature_length;
    if (0.2f < r) {
        r = 0.36666667f - 0.16666667f / deliverable::mul_add<OneApi>(r, 6.0f, std::bit_cast<float>(0xBE4CCCD0u));
    }
    return r * p.world_size;
}

// Degrees to the tangent of the angle, with pi / 180 rounded to float.
inline float tangent_of_degrees(float degrees) { return std::tan(0.017453294f * degrees); }

// 100 for an offset of 0 (no shift), else log2(1 / offset).
inline float level_shift_of(float level_offset) {
    return level_offset == 0.0f ? 100.0f : std::log2(1.0f / level_offset);
}

// x' - floor(x') with x' = x from 1 on and e^(x - 1) below; 1 in place of 0.
inline float depth_fraction(float depth) {
    const float y = depth >= 1.0f ? depth : std::exp(depth - 1.0f);
    const float f = y - std::floor(y);
    return f == 0.0f ? 1.0f : f;
}

struct LevelSchedule {
    float depth = 0.0f;      // x, the real-valued level count
    float fraction = 1.0f;   // frac of x
    int level_count = 0;     // L = ceil(x) as asked; NaN gives 0, huge values saturate
    float iterations_base = 0.0f;

    // From the record with its feature length already normalised.
    static LevelSchedule from(const Parameters& p) {
        return at_depth(std::log2((p.feature_length * 0.5f) * (static_cast<float>(p.width) * (1.0f / p.world_size))),
                        p.iterations);
    }

    static LevelSchedule at_depth(float depth, float iterations_base) {
        LevelSchedule s;
        s.depth = depth;
        s.fraction = depth_fraction(depth);
        s.level_count = checked_int(std::ceil(depth));
        s.iterations_base = iterations_base;
        return s;
    }

    // The level index of the base level: L - 1, with L below 1 taken as 1.
    int base_index() const { return std::max(level_count, 1) - 1; }

    // g = 2^-t of level k: 1 while k + frac <= 3.5, then falling towards halving per level.
    // Orvo.oneAPI forms -ln 2 t as ln 2 x 4/3 - ln 2 (m + 4/3 e^(-0.75 m)), every step rounded.
    template <bool OneApi = deliverable::oneapi>
    float gain(int k) const {
        const float m = std::fmax(fraction + (static_cast<float>(k) - 3.5f), 0.0f);
        if constexpr (OneApi) {
            return std::exp(0.9241962f - 0.6931472f * (m + 1.3333334f * std::exp(-0.75f * m)));
        } else {
            return std::exp(-0.6931472f * ramp<OneApi>(m, 1.3333334f, -0.75f));
        }
    }

    // n(k) as the number of iterations level k runs: the coarsest level the fraction of the base
    // count, the others the full count times g. NaN gives 0, huge counts saturate, and a negative
    // count (a negative base) runs none.
    template <bool OneApi = deliverable::oneapi>
    int iterations(int k) const {
        const float f = k >= 1 ? 1.0f : fraction;
        return std::max(checked_int(std::ceil((iterations_base * f) * gain<OneApi>(k))), 0);
    }
};

// The factors a level's erosion reads: the cut (a, falling by 3/5 per level from k = 2 - frac),
// the shaping strength (b, by 2/5 per level from k = 1 - frac + level_shift) and the curvature
// scale (c, doubling per level from k = 1 - frac, at least 1).
struct LevelFactors {
    float a, b, c;
};

template <bool OneApi = deliverable::oneapi>
inline LevelFactors level_factors(const Parameters& p, int k, float fraction, float level_shift) {
    const float kf = static_cast<float>(k);
    const float m_a = std::fmax((kf - 2.0f) + fraction, 0.0f);
    const float m_b = std::fmax(fraction + ((kf - 1.0f) - level_shift), 0.0f);
    const float m_c = std::fmax((kf - 1.0f) + fraction, 0.0f);
    return {p.cut_strength * std::exp(-0.5108256f * ramp<OneApi>(m_a, 0.8333333f, -1.2f)),
            p.shaping_strength * std::exp(-0.9162907f * ramp<OneApi>(m_b, 0.1f, -10.0f)),
            std::fmax(std::exp(0.6931472f * ramp<OneApi>(m_c, 0.1f, -10.0f)), 1.0f)};
}

// What the erosion of level k reads of the schedule: its iteration count and its factors.
struct LevelWork {
    int iterations;
    LevelFactors factors;
};

template <bool OneApi = deliverable::oneapi>
inline LevelWork level_work(const Parameters& p, float depth, int k, float level_shift) {
    const LevelSchedule schedule = LevelSchedule::at_depth(depth, p.iterations);
    return {schedule.iterations<OneApi>(k), level_factors<OneApi>(p, k, schedule.fraction, level_shift)};
}

// Particle slots of a level: one per 256 cells, at least one (the low 32 bits of the count,
// taken as signed, as the kernels index them).
inline int batch_size(std::uint64_t rows, std::uint64_t columns) {
    const int u = static_cast<int>(static_cast<std::uint32_t>((rows * columns) >> 8));
    return u < 1 ? 1 : u;
}

// One level of the pyramid as it will be built: its index k, size and iteration count.
struct LevelPlan {
    int index;
    std::uint64_t rows;
    std::uint64_t columns;
    int iterations;

    // Work units of the level's iterations: cells x iterations.
    double work() const { return static_cast<double>(rows * columns * static_cast<std::uint64_t>(iterations)); }
};

// The levels from the base (index L - 1) upward, by the pyramid's depth rule: a level is halved
// only while both halves keep at least one row and one column, so a grid too small for the depth
// asked for ends at a coarsest level whose index stays above 0, and the indices, counts and work
// of the levels that exist are those of the full pyramid.
template <bool OneApi = deliverable::oneapi>
inline std::vector<LevelPlan> plan_levels(const LevelSchedule& s, std::uint64_t rows, std::uint64_t columns) {
    const int base = s.base_index();
    const int depth = resampling::pyramid_depth(base + 1, static_cast<std::int64_t>(rows),
                                                static_cast<std::int64_t>(columns), 1);
    std::vector<LevelPlan> plan;
    for (int position = 0; position < depth; ++position) {
        plan.push_back({base - position, rows, columns, s.iterations<OneApi>(base - position)});
        rows /= 2;
        columns /= 2;
    }
    return plan;
}

}  // namespace parallel_erosion
