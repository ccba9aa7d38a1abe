// One colour path: from a seed point downhill over the working heights, turning with the slope,
// its momentum and random turns from the direction table, laying the colour it carries into
// every cell it passes. Callable in kernels and in plain host loops alike; the grids come
// through an access object (PathGrids below).
#pragma once

#include "flow/color_transport_parameters.hpp"
#include "random/xorshift.hpp"
#include "runtime/checked_int.hpp"
#include "runtime/deliverable.hpp"

#include <sycl/sycl.hpp>

#include <cmath>
#include <cstdint>

namespace color_transport {

// Height and gradient (x along the columns first) of a grid of `rows` x `cols` at a position,
// sampled bilinearly with cell centres at half-integer coordinates. `heights[r][c]` reads a cell.
template <class Heights>
float measure(const Heights& heights, std::int64_t rows, std::int64_t cols, sycl::float2 position,
              sycl::float2& gradient) {
    const float tx = position.x() - 0.5f;
    const float ty = position.y() - 0.5f;
    const std::int32_t ix = static_cast<std::int32_t>(tx);
    const std::int32_t iy = static_cast<std::int32_t>(ty);
    const std::int64_t c0 = ix > 0 ? ix : 0;
    const std::int64_t c1 = ix + 1 < cols - 1 ? ix + 1 : cols - 1;
    const std::int64_t r0 = iy > 0 ? iy : 0;
    const std::int64_t r1 = iy + 1 < rows - 1 ? iy + 1 : rows - 1;
    const float fx = tx - sycl::floor(tx);
    const float fy = ty - sycl::floor(ty);
    const float h00 = heights[r0][c0];
    const float h01 = heights[r0][c1];
    const float h10 = heights[r1][c0];
    const float h11 = heights[r1][c1];
    gradient = sycl::float2((h01 - h00) * (1.0f - fy) + (h11 - h10) * fy, (h10 - h00) * (1.0f - fx) + (h11 - h01) * fx);
    return (1.0f - fy) * ((1.0f - fx) * h00 + fx * h01) + fy * ((1.0f - fx) * h10 + fx * h11);
}

inline float length_of(sycl::float2 v) { return sycl::sqrt(v.x() * v.x() + v.y() * v.y()); }

// What every path of one tracing call shares.
struct PathCall {
    std::int64_t rows, cols;
    float last_x, last_y;  // cols - 1 and rows - 1 in single precision
    float steps;
    float carry_scale;
    std::uint32_t seed;
    bool straight;
    bool has_length_mask;
};

// True when 0 <= x < cols - 1 and 0 <= y < rows - 1; NaN is never inside.
inline bool inside(const PathCall& call, sycl::float2 p) {
    return p.x() >= 0.0f && p.x() < call.last_x && p.y() >= 0.0f && p.y() < call.last_y;
}

// How far a path carries a picked-up colour: 0 at carry_length 0, 2 x rows at 1. The quadratic
// term above 0.95 plus (e^(5c) - 1) H / (e^5 - 1): Orvo.AdaptiveCpp adds the second term as one
// fused multiply-add with 1 / (e^5 - 1) folded into H; Orvo.oneAPI rounds every step, with e^5
// computed.
template <bool OneApi = deliverable::oneapi>
float carry_scale(float carry_length, std::int64_t rows) {
    const float h = static_cast<float>(rows);
    const float over = carry_length - 0.95f;
    const float quadratic = carry_length < 0.95f ? 0.0f : ((over * over) * 400.0f) * h;
    const float rise = std::exp(5.0f * carry_length) - 1.0f;
    if constexpr (OneApi) {
        return quadratic + (rise * h) / (std::exp(5.0f) - 1.0f);
    } else {
        return std::fma(h * 0.006783655f, rise, quadratic);
    }
}

// The shared values of one tracing call over a grid of `rows` x `cols` with step value `steps`;
// `has_length_mask` when the length mask is more than one cell. Computed on the host.
template <bool OneApi = deliverable::oneapi>
PathCall path_call(const Parameters& params, std::int64_t rows, std::int64_t cols, float steps,
                   bool has_length_mask) {
    PathCall call{};
    call.rows = rows;
    call.cols = cols;
    call.last_x = static_cast<float>(cols) - 1.0f;
    call.last_y = static_cast<float>(rows) - 1.0f;
    call.steps = steps;
    call.carry_scale = carry_scale<OneApi>(params.carry_length, rows);
    call.seed = params.seed;
    call.straight = params.straight_paths != 0;
    call.has_length_mask = has_length_mask;
    return call;
}

// The climb limit trunc(fraction x steps), at least 4.
inline std::int32_t climb_limit(float fraction, float steps) {
    const std::int32_t limit = checked_int<std::int32_t>(fraction * steps);
    return limit < 5 ? 4 : limit;
}

// True when a path that has made `moves` moves is at its length. Moves are counted exactly;
// a NaN budget ends the path after its first move, as a budget of 1 or less does.
inline bool at_length(std::int64_t moves, float max_travel) {
    return !(static_cast<double>(moves) < static_cast<double>(max_travel));
}

// The grids of one tracing call as trace_path reads and adds to them, as row-major pointers into
// grids of `cols` columns (the length mask only read where it has the grid's size). `Add`
// adds a value to a cell atomically: `Add{}(cell, value)`.
template <class Add>
struct PathGrids {
    struct Rows {
        const float* cells;
        std::int64_t cols;
        const float* operator[](std::int64_t r) const { return cells + r * cols; }
    };

    std::int64_t cols;
    const float* filled;
    const float* colours[3];
    const float* length_mask;
    float* sums[3];
    float* visits;
    const sycl::float2* table;

    Rows heights() const { return {filled, cols}; }
    float colour(int channel, std::int64_t r, std::int64_t c) const { return colours[channel][r * cols + c]; }
    float length(std::int64_t r, std::int64_t c) const { return length_mask[r * cols + c]; }
    sycl::float2 direction(std::uint32_t j) const { return table[j]; }
    // Inlined into the path's loop: the four additions are most of the work of a move.
    [[gnu::always_inline]] void add(std::int64_t r, std::int64_t c, const float carried[3]) const {
        const std::int64_t i = r * cols + c;
        const Add add_to{};
        add_to(sums[0][i], carried[0]);
        add_to(sums[1][i], carried[1]);
        add_to(sums[2][i], carried[2]);
        add_to(visits[i], 1.0f);
    }
};

// Multipliers of a colour path's turn: the table term and the previous direction, against 1 for
// downhill (a flow path keeps more of its heading: flow::momentum).
inline constexpr float turn_weight = 0.7f;
inline constexpr float momentum = 0.9f;

// Where a path stands between two of its moves: all it carries from move to move, so that its
// moves can be made over several kernels, each the same as in one.
struct PathState {
    sycl::float2 p;
    sycl::float2 dir;
    float previous;
    float max_travel;
    float carried[3];
    float next_pickup;
    std::uint32_t state;
    std::int32_t climbs;
    std::int64_t moves;
    std::uint32_t live;  // 1 while the path has moves left
};

// The path of seed `index` from `p` before its first move; not live when it starts outside the
// grid or on a level spot.
template <bool Picking, bool OneApi = deliverable::oneapi, class Grids>
PathState start_path(const PathCall& call, Grids& grids, std::uint32_t index, sycl::float2 p) {
    PathState s{};
    s.p = p;
    if (!inside(call, p)) return s;
    sycl::float2 g;
    s.previous = measure(grids.heights(), call.rows, call.cols, p, g);
    const float g_length = length_of(g);
    if (g_length == 0.0f) return s;

    const std::int64_t r = static_cast<std::int32_t>(p.y());
    const std::int64_t c = static_cast<std::int32_t>(p.x());
    const float mask = call.has_length_mask ? grids.length(r, c) : 1.0f;
    s.max_travel = Picking ? deliverable::mul_add<OneApi>(mask, call.steps, -1.0f) : mask * call.steps;
    s.dir = sycl::float2(-g.x() / g_length, -g.y() / g_length);
    for (int k = 0; k < 3; ++k) s.carried[k] = grids.colour(k, r, c);
    if constexpr (Picking) {
        s.state = random_helpers::xorshift32(random_helpers::xorshift32(random_helpers::nonzero_state(index + call.seed)));
        s.next_pickup = call.carry_scale * random_helpers::unit_float(s.state);
    }
    s.live = 1u;
    return s;
}

// Makes at most `max_moves` further moves of the live path of seed `index`, adding to the
// grids; false (and the state no longer live) once the path has ended.
template <bool Picking, bool OneApi = deliverable::oneapi, class Grids>
bool advance_path(const PathCall& call, Grids& grids, PathState& s, std::uint32_t index, std::uint64_t max_moves) {
    const std::int32_t climbs_allowed = climb_limit(Picking ? 0.2f : 0.3f, call.steps);
    const float max_travel = s.max_travel;
    sycl::float2 p = s.p, dir = s.dir, g;
    float previous = s.previous;
    float carried[3] = {s.carried[0], s.carried[1], s.carried[2]};
    std::uint32_t state = s.state;
    float next_pickup = s.next_pickup;
    std::int64_t moves = s.moves;
    std::int32_t climbs = s.climbs;
    bool live = true;
    for (std::uint64_t made = 0; made < max_moves; ++made) {
        const std::int64_t r = static_cast<std::int32_t>(p.y());
        const std::int64_t c = static_cast<std::int32_t>(p.x());
        grids.add(r, c, carried);
        if constexpr (Picking) {
            if (static_cast<double>(moves) >= static_cast<double>(next_pickup)) {
                for (int k = 0; k < 3; ++k) carried[k] = grids.colour(k, r, c);
                state = random_helpers::xorshift32(state);
                next_pickup =
                    deliverable::mul_add<OneApi>(random_helpers::unit_float(state), call.carry_scale, next_pickup);
            }
        }
        p += dir;
        if (!inside(call, p)) {
            live = false;
            break;
        }
        if constexpr (Picking) state = random_helpers::xorshift32(state);
        const float z = measure(grids.heights(), call.rows, call.cols, p, g);
        const float len = length_of(g);
        if (len > 0.0f) {
            sycl::float2 turn(0.0f, 0.0f);
            if constexpr (Picking) {
                if (!call.straight) turn = grids.direction(random_helpers::unit_bits(state) & 31u);
            } else {
                turn = grids.direction((index + static_cast<std::uint32_t>(moves) + 1u) & 31u);
            }
            const sycl::float2 sum((turn_weight * turn.x() + momentum * dir.x()) - g.x() / len,
                                   (turn_weight * turn.y() + momentum * dir.y()) - g.y() / len);
            const float sum_length = length_of(sum);
            dir = sycl::float2(sum.x() / sum_length, sum.y() / sum_length);
        }
        ++moves;
        if (z >= previous) ++climbs;
        previous = z;
        bool ended = climbs > climbs_allowed;
        if constexpr (Picking) {
            ended = ended || at_length(moves, max_travel);
        } else {
            ended = ended || !(static_cast<double>(moves) <= static_cast<double>(max_travel));
        }
        if (ended) {
            live = false;
            break;
        }
    }
    s.p = p;
    s.dir = dir;
    s.previous = previous;
    for (int k = 0; k < 3; ++k) s.carried[k] = carried[k];
    s.state = state;
    s.next_pickup = next_pickup;
    s.moves = moves;
    s.climbs = climbs;
    s.live = live ? 1u : 0u;
    return live;
}

// `grids` (a PathGrids, or any object with the same members) gives the heights for measure
// through `grids.heights()`, colour(channel, r, c), length(r, c), add(r, c, carried) (the three
// sums and one visit, atomically where paths run in parallel) and `direction(j)`, the shuffled
// table.
//
// Picking == true: the traced paths, which renew their colour at random distances.
// Picking == false: paths that keep their seed cell's colour and turn through the table in a
// fixed order.
template <bool Picking, bool OneApi = deliverable::oneapi, class Grids>
void trace_path(const PathCall& call, Grids& grids, std::uint32_t index, sycl::float2 p) {
    PathState s = start_path<Picking, OneApi>(call, grids, index, p);
    if (s.live != 0u) advance_path<Picking, OneApi>(call, grids, s, index, ~std::uint64_t{0});
}

}  // namespace color_transport
