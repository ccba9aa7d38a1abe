// One flow path: from a seed point downhill over the working heights, turning with the slope,
// its momentum and a random turn from the direction table at every move, counting one visit in
// every cell it passes. Callable in kernels and in plain host loops alike; the grids come
// through an access object (see FlowGrids in flow_kernels.cpp).
#pragma once

#include "flow/color_path.hpp"
#include "random/xorshift.hpp"
#include "runtime/checked_int.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace flow {

// Height and gradient of the working heights at a position: the bilinear sample that colour
// paths take too.
using color_transport::measure;

// What every path of one tracing call shares.
struct FlowCall {
    std::int64_t rows, cols;
    float last_x, last_y;  // cols - 1 and rows - 1 in single precision
    std::uint32_t steps;   // move budget: a path makes at most max(steps, 2) - 1 moves
    std::uint32_t seed;
};

inline FlowCall flow_call(std::int64_t rows, std::int64_t cols, std::uint32_t steps, std::uint32_t seed) {
    return {rows, cols, static_cast<float>(cols) - 1.0f, static_cast<float>(rows) - 1.0f, steps, seed};
}

// True when 0 <= x < cols - 1 and 0 <= y < rows - 1; NaN is never inside.
inline bool inside(const FlowCall& call, sycl::float2 p) {
    return p.x() >= 0.0f && p.x() < call.last_x && p.y() >= 0.0f && p.y() < call.last_y;
}

// The most non-descending moves a path survives: max(4, 0.08 x steps), truncated (a whole
// count exceeds x exactly when it exceeds trunc(x)).
inline std::uint32_t climb_limit(std::uint32_t steps) {
    const float limit = 0.08f * static_cast<float>(steps);
    return limit > 4.0f ? checked_int<std::uint32_t>(limit) : 4u;
}

// The moves after which a path ends by length: steps - 1, and 1 for steps 0 and 1.
inline std::uint32_t move_budget(std::uint32_t steps) { return steps > 2u ? steps - 1u : 1u; }

// Multipliers of the turn: the table term and the previous direction, against 1 for downhill
// (a colour path keeps less of its heading: color_transport::momentum).
inline constexpr float turn_weight = 0.7f;
inline constexpr float momentum = 1.2f;

// The height samples, the random steps and the visit are inlined into the path's loop: the
// loop is one chain of dependent steps, and a call per sample adds to every move.
#if defined(__GNUC__) || defined(__clang__)
#define ORVO_PATH_FLATTEN __attribute__((flatten))
#else
#define ORVO_PATH_FLATTEN
#endif

// Where a path stands between two of its moves: all a path carries from move to move, so that
// its moves can be made over several kernels with the same bits as in one.
struct PathState {
    sycl::float2 p;
    sycl::float2 dir;
    float previous;
    std::uint32_t state;
    std::uint32_t moves;
    std::uint32_t climbs;
    std::uint32_t live;  // 1 while the path has moves left
};

// The path of seed `index` from `p` before its first move; not live when it starts outside the
// grid or on a level spot. `grids` as for trace_path.
template <class Grids>
ORVO_PATH_FLATTEN PathState start_path(const FlowCall& call, Grids& grids, std::uint32_t index, sycl::float2 p) {
    PathState s{p, sycl::float2(0.0f, 0.0f), 0.0f, 0u, 0u, 0u, 0u};
    if (!inside(call, p)) return s;
    sycl::float2 g;
    s.previous = measure(grids.heights(), call.rows, call.cols, p, g);
    const float g_length = color_transport::length_of(g);
    if (g_length == 0.0f) return s;
    s.state = random_helpers::xorshift32(random_helpers::nonzero_state(index + call.seed));
    s.dir = sycl::float2(-g.x() / g_length, -g.y() / g_length);
    s.live = 1u;
    return s;
}

// Makes at most `max_moves` further moves of a live path, counting its visits; false (and the
// state no longer live) once the path has ended.
template <class Grids>
ORVO_PATH_FLATTEN bool advance_path(const FlowCall& call, Grids& grids, PathState& s, std::uint32_t max_moves) {
    const std::uint32_t climbs_allowed = climb_limit(call.steps);
    const std::uint32_t moves_allowed = move_budget(call.steps);
    sycl::float2 p = s.p, dir = s.dir, g;
    float previous = s.previous;
    std::uint32_t state = s.state, moves = s.moves, climbs = s.climbs;
    bool live = true;
    for (std::uint32_t made = 0; made < max_moves; ++made) {
        grids.visit(static_cast<std::int32_t>(p.y()), static_cast<std::int32_t>(p.x()));
        p += dir;
        if (!inside(call, p)) {
            live = false;
            break;
        }
        state = random_helpers::xorshift32(state);
        const float z = measure(grids.heights(), call.rows, call.cols, p, g);
        const float len = color_transport::length_of(g);
        if (len > 0.0f) {
            const sycl::float2 turn = grids.direction(random_helpers::unit_bits(state) & 31u);
            const sycl::float2 sum((turn_weight * turn.x() + momentum * dir.x()) - g.x() / len,
                                   (turn_weight * turn.y() + momentum * dir.y()) - g.y() / len);
            const float sum_length = color_transport::length_of(sum);
            dir = sycl::float2(sum.x() / sum_length, sum.y() / sum_length);
        }
        if (z >= previous) ++climbs;
        previous = z;
        ++moves;
        if (climbs > climbs_allowed || moves == moves_allowed) {
            live = false;
            break;
        }
    }
    s = PathState{p, dir, previous, state, moves, climbs, live ? 1u : 0u};
    return live;
}

// Traces the path of seed `index` from `p` to its end. `grids.heights()` gives the heights as
// `heights[r][c]`, `grids.direction(j)` the shuffled table and `grids.visit(r, c)` adds one
// visit (atomically where paths run in parallel).
template <class Grids>
void trace_path(const FlowCall& call, Grids& grids, std::uint32_t index, sycl::float2 p) {
    PathState s = start_path(call, grids, index, p);
    // A path ends within move_budget(steps) <= 2^32 - 1 moves.
    if (s.live != 0u) advance_path(call, grids, s, 0xFFFFFFFFu);
}

}  // namespace flow
