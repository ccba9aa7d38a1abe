// How deep the weathering pyramid goes and how many iterations each level runs.
//
// Coarse levels, whose cells are large and few, run the most iterations; from the level
// index k + f > 2.5 on, each finer level runs about half as many as the one below it.
#pragma once

#include "resampling/pyramid.hpp"
#include "runtime/checked_int.hpp"
#include "thermal/larger_smaller.hpp"
#include "thermal/thermal_parameters.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace thermal {

struct Schedule {
    float x = 0.0f;         // log2(width x feature_size / world_size)
    float levels = 0.0f;    // L = ceil(x): the number of levels asked for
    float fraction = 1.0f;  // f: fractional part of x (or of e^(x - 1) below 1), 1 instead of 0
    float full_count = 0.0f;  // A = amount x 2560

    static Schedule from(const Parameters& p) {
        Schedule s;
        s.x = std::log2(static_cast<float>(p.width) * p.feature_size / p.world_size);
        s.levels = std::ceil(s.x);
        const float y = s.x >= 1.0f ? s.x : std::exp(s.x - 1.0f);
        s.fraction = y - std::floor(y);
        if (s.fraction == 0.0f) s.fraction = 1.0f;
        s.full_count = p.amount * 2560.0f;
        return s;
    }

    // N(k): the iteration count of level index k (0 is the coarsest), a whole number.
    float iterations(int k) const {
        const float s = larger(0.0f, (static_cast<float>(k) - 2.5f) + fraction);
        const float t = std::fma(std::exp(-6.0f * s), 0.16666667f, s - 0.16666667f);
        const float g = std::exp(-0.6931472f * t);
        const float phi = k > 0 ? 1.0f : fraction;
        return std::ceil(phi * full_count * g);
    }

    // The levels asked for, at least the base level; a huge or infinite L saturates.
    int planned_levels() const {
        const int n = checked_int(levels);
        return n < 1 ? 1 : n;
    }
};

// One level of the pyramid as it will be built: its index, size and iteration count.
struct LevelPlan {
    int index;
    std::int64_t rows;
    std::int64_t columns;
    int iterations;
};

// N(k) as the number of iterations the loop runs: NaN gives 0, huge counts saturate, and a
// negative count (a negative amount) runs none and adds no work.
inline int iteration_count(float n) {
    const int count = checked_int(n);
    return count < 0 ? 0 : count;
}

// The pyramid over a rows x columns base, from the base (index L - 1) down to the coarsest level
// that keeps at least one cell in each dimension. The indices follow the levels asked for: when
// the grid is too small for all of them, the coarsest level built keeps its index above 0.
inline std::vector<LevelPlan> plan_pyramid(const Schedule& schedule, std::int64_t rows, std::int64_t columns) {
    const int base = schedule.planned_levels() - 1;
    const int depth = resampling::pyramid_depth(base + 1, rows, columns, 1);
    std::vector<LevelPlan> plan;
    for (int position = 0; position < depth; ++position) {
        const int k = base - position;
        plan.push_back({k, rows, columns, iteration_count(schedule.iterations(k))});
        rows /= 2;
        columns /= 2;
    }
    return plan;
}

// Cell updates of one level's iterations: rows x columns x count as one 64-bit integer
// product (requests_bounded refuses the requests where it would not fit).
inline std::int64_t level_work(const LevelPlan& level) {
    return level.rows * level.columns * std::int64_t{level.iterations};
}

// Cell updates that the iteration loops perform over the whole pyramid when nothing is cancelled.
inline double total_work(const std::vector<LevelPlan>& plan) {
    double total = 0.0;
    for (const LevelPlan& level : plan) total += static_cast<double>(level_work(level));
    return total;
}

// Whether a request's iteration loops are bounded: the inputs the counts come from (amount,
// feature_size, world_size) are finite, every level's N(k) is a number that fits 32 bits, and
// every level's work fits 64 bits. A request that is not would run for hours, or without end,
// before its first cancel poll.
inline bool requests_bounded(const Parameters& p) {
    if (!all_finite(p.amount, p.feature_size, p.world_size)) return false;
    const Schedule schedule = Schedule::from(p);
    for (const LevelPlan& level : plan_pyramid(schedule, p.height, p.width)) {
        const std::optional<int> count = fitting_count(schedule.iterations(level.index));
        if (!count) return false;
        // A negative count (a negative amount) runs no iteration: it adds no work to check.
        const std::int64_t runs = *count < 0 ? 0 : *count;
        std::int64_t cells = 0, work = 0;
        if (__builtin_mul_overflow(level.rows, level.columns, &cells) ||
            __builtin_mul_overflow(cells, runs, &work)) {
            return false;
        }
    }
    return true;
}

}  // namespace thermal

namespace thermal {

// Within one level's call of n iterations: from the settle start a on, the talus slope is zero
// (on the coarsest level, index 0, from the first iteration); on the finest level, the
// iterations from the window start up to a run the window kernels. Comparisons in single precision.
struct IterationPlan {
    float settle_start;
    float window_start;
    bool finest;

    static IterationPlan of(float n, int level_index, bool finest) {
        return {level_index != 0 ? n - 8.0f : 0.0f, n - smaller(0.5f * n, 20.0f), finest};
    }
    bool window(int i) const {
        const float f = static_cast<float>(i);
        return f < settle_start && f >= window_start && finest;
    }
    bool settled(int i) const { return static_cast<float>(i) >= settle_start; }
};

}  // namespace thermal
