// The per-particle and per-cell arithmetic of a pass: the walk, the trail rendering, the cell
// apply, the shaping of a cell and the spawn draws, on small host grids.
#include "erosion/flow_walk.hpp"
#include "erosion/render_trail.hpp"
#include "erosion/shape_cell.hpp"
#include "erosion/spawn.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace parallel_erosion {
namespace {

// A row-major host grid read like an accessor.
struct Grid {
    int w, h;
    std::vector<float> v;
    // Fills the cells row by row: cell (x, y) lands at index y * w + x, so the vector holds one
    // row of w values after another.
    Grid(int w_, int h_, const std::function<float(int, int)>& f) : w(w_), h(h_), v(static_cast<std::size_t>(w_) * h_) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) v[static_cast<std::size_t>(y) * w + x] = f(x, y);
    }
    // The range is rows first, then columns, in the same order as the sycl::id<2> that operator[]
    // takes.
    sycl::range<2> get_range() const { return {static_cast<std::size_t>(h), static_cast<std::size_t>(w)}; }
    // i[0] is the row (y) and i[1] the column (x). For example, id (2, 3) on a 5-wide grid reads
    // v[13].
    float operator[](sycl::id<2> i) const { return v[i[0] * w + i[1]]; }
};

// Starts from a spawned particle, then overwrites its position and direction index so each test
// picks the start itself. Every other field keeps what spawned_particle gave it, last_height
// included.
Particle fresh(float x, float y) {
    Particle p = spawned_particle(0, 0, 1, 1);
    p.position = sycl::float2(x, y);
    p.direction_index = 0;
    return p;
}

struct WalkResult {
    bool survives;
    float visits;
};

// Runs walk with two callbacks. The first counts one visit per call, which lets the tests check
// that there is one call per trail point. The second maps a direction index to a unit vector.
WalkResult walk_on(Particle& p, const Grid& g) {
    float visits = 0.0f;
    const bool survives = walk(
        p, g, g.w, g.h, [&](int, int) { visits += 1.0f; },
        [](unsigned i) {
            // Index i turns by 0.3 radians per step. Index 0 gives (1, 0), pointing towards +x,
            // which is downhill on the slope grids.
            const float a = 0.3f * static_cast<float>(i);
            return sycl::float2(std::cos(a), std::sin(a));
        });
    return {survives, visits};
}

TEST(ErosionWalk, EndsOfAWalk) {
    // The height is -x, so it falls by 1 per cell towards +x.
    const Grid slope(40, 12, [](int x, int) { return -static_cast<float>(x); });
    const Grid flat(20, 20, [](int, int) { return 3.0f; });
    // The height falls by 5 per cell from x = 0 to the floor at x = 10, then rises by 1 per cell.
    // For example, x = 0 gives 50, x = 10 gives 0 and x = 12 gives 2.
    const Grid valley(30, 12, [](int x, int) { return x < 10 ? 5.0f * static_cast<float>(10 - x) : static_cast<float>(x - 10); });
    struct Case {
        const char* what;
        const Grid* grid;
        float x, y;
        bool survives;
        std::uint32_t length;
        int stuck;
    };
    const Case cases[] = {
        {"left of the window", &slope, 0.49f, 6.0f, false, 0, 0},
        {"right of the window", &slope, 38.5f, 6.0f, false, 0, 0},
        {"NaN position", &slope, NAN, 6.0f, false, 0, 0},
        {"flat spot", &flat, 5.5f, 5.5f, false, 1, 0},
        {"eleven falling steps", &slope, 2.5f, 6.0f, true, 12, 0},
        {"leaves the window, keeps the last inside point", &slope, 33.0f, 6.0f, false, 6, 0},
        {"fresh particle rises in its second step", &valley, 12.0f, 6.0f, false, 2, 1},
    };
    // For every case, the trail length, the visit count and total_steps must all agree, and every
    // recorded point must lie inside the window.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Particle p = fresh(c.x, c.y);
        const WalkResult r = walk_on(p, *c.grid);
        EXPECT_EQ(r.survives, c.survives);
        EXPECT_EQ(p.trail_length, c.length);
        EXPECT_EQ(r.visits, static_cast<float>(c.length)) << "one visit per trail point";
        EXPECT_EQ(p.stuck, c.stuck);
        // finished is set exactly when the walk does not survive.
        EXPECT_EQ(p.finished, c.survives ? 0 : 1);
        EXPECT_EQ(p.total_steps, c.length);
        if (c.length > 0) {
            EXPECT_EQ(p.position.x(), p.trail_position[c.length - 1].x());
            for (std::uint32_t i = 0; i < c.length; ++i)
                EXPECT_TRUE(inside_window(p.trail_position[i].x(), p.trail_position[i].y(), c.grid->w, c.grid->h));
        }
    }
}

// A particle with a full pass behind it climbs out of up to four pits and sticks at the fifth.
TEST(ErosionWalk, ClimbsOfALongLife) {
    const Grid valley(30, 12, [](int x, int) { return x < 10 ? 5.0f * static_cast<float>(10 - x) : static_cast<float>(x - 10); });
    for (std::uint32_t climbs : {3u, 4u}) {
        Particle p = fresh(12.0f, 6.0f);
        // total_steps of 12 gives the particle the full pass behind it that the comment above
        // speaks of.
        p.total_steps = 12;
        p.climbs = climbs;
        walk_on(p, valley);
        EXPECT_EQ(p.stuck, 1);
        // With four climbs already counted, the first rise is the fifth, so the particle sticks
        // without moving on.
        if (climbs == 4u)
            EXPECT_EQ(p.trail_length, 2u) << "the fifth rise sticks at once";
        else
            EXPECT_GT(p.trail_length, 2u) << "the fourth rise climbs on";
        EXPECT_EQ(p.climbs, 5u);
    }
}

// A fresh particle that falls for ten steps and rises in its eleventh is stuck at the point
// before the rise, with eleven trail points.
TEST(ErosionWalk, RiseInTheEleventhStep) {
    // Cells with x < 3 stand at 100, above every other cell. A walk down the ramp towards small x
    // therefore meets a rise there.
    const Grid wall(20, 12, [](int x, int) { return x < 3 ? 100.0f : static_cast<float>(x); });
    Particle p = fresh(13.5f, 6.0f);
    const WalkResult r = walk_on(p, wall);
    EXPECT_FALSE(r.survives);
    EXPECT_EQ(p.stuck, 1);
    EXPECT_EQ(p.finished, 1);
    EXPECT_EQ(p.climbs, 1u);
    ASSERT_EQ(p.trail_length, 11u);
    // The last point records the rise that stopped the particle, and the particle stays on that
    // point instead of stepping up.
    EXPECT_GT(p.trail_rise[10], 0.0f);
    EXPECT_EQ(p.position.x(), p.trail_position[10].x());
    EXPECT_EQ(p.position.y(), p.trail_position[10].y());
    EXPECT_EQ(r.visits, 11.0f);
}

TEST(ErosionWalk, CarriedHeight) {
    const Grid slope(40, 12, [](int x, int) { return -static_cast<float>(x); });
    Particle spawned = fresh(5.5f, 6.0f);
    walk_on(spawned, slope);
    // At x = 5.5 the walk reads cell 5, whose height is -5, and that replaces the value from the
    // spawn.
    EXPECT_EQ(spawned.last_height, -5.0f) << "the spawn value is replaced by the terrain";
    Particle carried = fresh(5.5f, 6.0f);
    carried.last_height = -5.0f;
    carried.previous_height = 99.0f;
    walk_on(carried, slope);
    EXPECT_EQ(carried.last_height, -5.0f);
    EXPECT_EQ(carried.previous_height, -5.0f) << "reset to the terrain at the start of the pass";
}

// One call of the render callback: the cell's row and column, a fixed-point change and a weight.
struct Contribution {
    int row, column;
    std::int64_t sum;
    int weight;
};

std::vector<Contribution> render(Particle& p, const RenderSettings& s) {
    std::vector<Contribution> out;
    render_trail(p, s, [&](int r, int c, std::int64_t sum, int w) { out.push_back({r, c, sum, w}); });
    return out;
}

// Only the cut terms of the Parameters are set; the six leading floats feed the hand computation
// below.
RenderSettings settings() {
    Parameters q{};
    q.cut_blend = 0.5f;
    q.cut_strength = 0.2f;
    return {2.0f, 0.5f, 0.1f, 0.05f, 0.3f, 0.7f, q};
}

TEST(ErosionRender, OnePointAndStuckTrails) {
    const RenderSettings s = settings();
    Particle p = fresh(7.25f, 3.75f);
    p.trail_length = 1;
    p.trail_position[0] = p.position;
    p.trail_height[0] = 4.0f;
    p.trail_rise[0] = 0.0f;
    p.last_height = 4.0f;
    p.previous_height = 4.0f;
    const std::vector<Contribution> one = render(p, s);
    ASSERT_EQ(one.size(), 1u);
    // The point (7.25, 3.75) falls in row floor(3.75) = 3 and column floor(7.25) = 7.
    EXPECT_EQ(one[0].row, 3);
    EXPECT_EQ(one[0].column, 7);
    EXPECT_EQ(one[0].weight, 1);
    // Flat trail: target 4, fill 0, cut (0.5 - 1) * 0.7 * 0 + 0.15 * 0.5 * 0.2 * 2.
    const float cut = (0.5f - 1.0f) * 0.7f * (0.95f * 4.0f + 0.05f * 4.0f - 4.0f) + 0.15f * 0.5f * 0.2f * 2.0f;
    const float lowered = 4.0f - cut;
    const float last = lowered + std::fmin(0.9f * (4.0f - lowered), std::fmin(0.0f, 0.0f)) +
                       std::fmin(0.95f * (4.0f - lowered), 0.0f);
    // The bits are compared, so the rendered height must follow the same float operations as the
    // line above, in the same order.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(p.last_height), std::bit_cast<std::uint32_t>(last));
    // 8388608 is 2^23, so the sum is a fixed-point value with 23 fraction bits, cut towards zero.
    EXPECT_EQ(one[0].sum, static_cast<std::int64_t>(0.5f * (last - 4.0f) * 8388608.0f));
    // The sediment gains exactly what the cell lost.
    EXPECT_EQ(p.sediment, -(last - 4.0f));

    // A stuck particle's point weighs 0 but keeps its rise.
    Particle stuck = p;
    stuck.stuck = 1;
    stuck.trail_rise[0] = 0.3f;
    const std::vector<Contribution> rise = render(stuck, s);
    // The rise alone is rendered: 0.3 * 2^23 = 2516582.4, cut to 2516582.
    EXPECT_EQ(rise[0].sum, 2516582);
    EXPECT_EQ(rise[0].weight, 1);

    Particle empty = p;
    empty.trail_length = 0;
    // An empty trail produces no call of the callback.
    EXPECT_TRUE(render(empty, s).empty());
}

// Contributions past the 32-bit fixed point stay exact in the 64-bit sums; NaN adds nothing.
TEST(ErosionRender, WideContributions) {
    // 256 * 2^23 = 2^31, which is one past the largest signed 32-bit value.
    EXPECT_EQ(fixed_change(256.0f), std::int64_t{1} << 31);
    EXPECT_EQ(fixed_change(-1000.0f), -std::int64_t{8388608000});
    EXPECT_EQ(fixed_change(NAN), 0);
    EXPECT_EQ(fixed_change(0.3f), 2516582);
    std::int64_t sum = fixed_change(200.0f) + fixed_change(200.0f);  // past 2^31
    int weight = 2;
    float height = 1.0f, deposition = 0.0f, erosion = 0.0f;
    // The two contributions sum to 400 * 2^23. Divided by the weight 2 this gives 200, which lifts
    // the height from 1 to 201. apply_change then resets the sum and the weight to 0 for the next
    // pass.
    apply_change(sum, weight, height, deposition, erosion);
    EXPECT_EQ(height, 201.0f);
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(weight, 0);
}

TEST(ErosionRender, ApplyMeanChange) {
    struct Case {
        float change, height, deposition, erosion;
    };
    // The change that is applied is the fixed-point sum times 2^-23, divided by the weight of 1.
    // That is the cut value, not exactly 0.2.
    const float d_down = static_cast<float>(fixed_change(-0.2f)) * 1.1920929e-7f / 1.0f;
    const float d_up = static_cast<float>(fixed_change(0.2f)) * 1.1920929e-7f / 1.0f;
    // A lowering adds 0.95 of the change to the deposition and adds its size to the erosion. A
    // raise adds the full change to the deposition and leaves the erosion alone.
    const Case cases[] = {
        {-0.2f, 1.0f + d_down, std::fmax(0.1f + 0.95f * d_down, 0.0f), 0.5f - d_down},
        {0.2f, 1.0f + d_up, 0.1f + d_up, 0.5f},
    };
    for (const Case& c : cases) {
        std::int64_t sum = fixed_change(c.change);
        int weight = 1;
        float height = 1.0f, deposition = 0.1f, erosion = 0.5f;
        apply_change(sum, weight, height, deposition, erosion);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(deposition, c.deposition);
        EXPECT_EQ(erosion, c.erosion);
        EXPECT_EQ(sum, 0);
    }
    // 0.1 + 0.95 * (-0.2) = -0.09 is held at 0 by the fmax.
    EXPECT_EQ(cases[0].deposition, 0.0f) << "the deposition stops at 0";
    std::int64_t zero_sum = 0;
    int count = 1;
    float h = 2.0f, d = 0.0f, e = 0.0f;
    apply_change(zero_sum, count, h, d, e);
    EXPECT_EQ(h, 2.0f) << "a stuck particle's zero change keeps the cell";
}

float shape_at(const Grid& g, int y, int x, const ShapeSettings& s, const float* mask = nullptr, float* next = nullptr) {
    // Neighbour rows and columns are clamped to the grid, so a border cell stands in for its own
    // missing neighbours. For example, at (0, 0) the row and column above and left both clamp to
    // 0.
    const auto clamp = [](int v, int hi) { return std::min(std::max(v, 0), hi); };
    const float* h = g.v.data();
    // With a mask, the <true> form reads it and writes the spread into next. Without one, the
    // <false> form gets null pointers for both.
    if (mask != nullptr)
        return shape_change<true>(h, mask, next, g.w, y, x, clamp(y - 1, g.h - 1), clamp(y + 1, g.h - 1),
                                  clamp(x - 1, g.w - 1), clamp(x + 1, g.w - 1), s);
    return shape_change<false>(h, nullptr, nullptr, g.w, y, x, clamp(y - 1, g.h - 1), clamp(y + 1, g.h - 1),
                               clamp(x - 1, g.w - 1), clamp(x + 1, g.w - 1), s);
}

TEST(ErosionShape, PitsPeaksAndStrength) {
    const Grid pit(5, 5, [](int x, int y) { return (x == 2 && y == 2) ? -1.0f : 0.0f; });
    const Grid peak(5, 5, [](int x, int y) { return (x == 2 && y == 2) ? 1.0f : 0.0f; });
    // The third value is the factor that the test below sets to 0 to turn shaping off.
    const ShapeSettings s{1.0f, 0.5f, 0.8f, 2.0f};
    EXPECT_GT(shape_at(pit, 2, 2, s), 0.0f) << "a pit only rises";
    // Mean drop of the peak to its eight lower neighbours: sum(1) / sum(1) = 1.
    EXPECT_GE(shape_at(peak, 2, 2, s), -0.8f * 1.0f);
    EXPECT_LT(shape_at(peak, 2, 2, s), 0.0f);
    EXPECT_EQ(shape_at(peak, 2, 2, {1.0f, 0.5f, 0.0f, 2.0f}), 0.0f) << "factor_b 0 changes nothing";
    // A corner repeats itself and its orthogonal neighbours: on a plane the slope terms see the
    // gradient halved, and the cell rises no more than an interior one.
    const Grid plane(5, 5, [](int x, int) { return static_cast<float>(x); });
    // At column 0, the clamped neighbours of rows 0 and 4 repeat the same values, so both corners
    // compute the same change.
    EXPECT_EQ(shape_at(plane, 0, 0, s), shape_at(plane, 4, 0, s)) << "border rows repeat alike";
}

TEST(ErosionShape, MaskSpreadsOnlyDownhillNeighbours) {
    // The centre cell is 0.35773504 above its left neighbour: exactly at the threshold.
    const float c = 1.0f;
    // The centre is 0, its left neighbour is -0.35773504 and its right neighbour is -1. Flat index
    // 3 is the left cell, 4 the centre and 5 the right.
    const Grid g(3, 3, [&](int x, int y) { return x == 0 && y == 1 ? -0.35773504f * c : (x == 2 && y == 1 ? -1.0f : 0.0f); });
    std::vector<float> mask(9, 0.0f), next(9, -1.0f);
    mask[3] = 0.6f;  // the left neighbour, at the threshold: no spread
    const ShapeSettings s{c, 0.5f, 0.8f, 2.0f};
    shape_at(g, 1, 1, s, mask.data(), next.data());
    // No neighbour spreads, so the centre's next value becomes 0 and replaces the -1 the grid was
    // filled with.
    EXPECT_EQ(next[4], 0.0f);
    mask[5] = 0.9f;  // the right neighbour lies well below
    shape_at(g, 1, 1, s, mask.data(), next.data());
    // The right neighbour lies 1 below the centre, so its mask value of 0.9 spreads to the centre.
    EXPECT_EQ(next[4], 0.9f);
    EXPECT_EQ(seeded_mask(4.0f, 0.0f), 1.0f);
    EXPECT_EQ(seeded_mask(1.0f, 0.5f), 0.5f) << "the mask never shrinks";
    std::vector<float> none(9, 0.0f);
    EXPECT_EQ(shape_at(g, 1, 1, s, none.data(), next.data()), 0.0f) << "outside the mask nothing changes";
}

TEST(ErosionSpawn, Draws) {
    // The expected values are fixed draws for seed 0, serial 1 on a 256 x 128 grid.
    const Particle p = spawned_particle(0, 1, 256, 128);
    EXPECT_EQ(p.position.x(), 90.47076f);
    EXPECT_EQ(p.position.y(), 52.50581f);
    EXPECT_EQ(p.direction_index, 1u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(p.last_height), 0xC97423FEu);
    const Particle zero = spawned_particle(0, 0, 256, 128);
    const std::uint32_t s1 = random_helpers::xorshift32(2721387330u);
    EXPECT_EQ(zero.position.x(), random_helpers::scaled_unit_float(s1, 256.0f)) << "state 0 replaced";
    // With seed 0 the accept draw repeats the draw of x.
    EXPECT_EQ(spawn_draw(0, 1) * 256.0f, p.position.x());
}

TEST(ErosionSpawn, LayerLookup) {
    const Grid layer(4, 3, [](int x, int y) { return x == 3 && y == 2 ? 1.0f : (x == 0 ? NAN : 0.0f); });
    // The position (4, 3) equals the width and height, yet it reads the last cell (3, 2), which
    // holds 1 and clears the draw of 0.5.
    EXPECT_TRUE(spawn_accepted(layer, sycl::float2(4.0f, 3.0f), 0.5f, 4, 3)) << "the far edge reads the last cell";
    EXPECT_FALSE(spawn_accepted(layer, sycl::float2(0.5f, 0.5f), 0.0f, 4, 3)) << "NaN spawns nothing";
    // A value equal to the draw, 0 against 0, is rejected.
    EXPECT_FALSE(spawn_accepted(layer, sycl::float2(1.5f, 0.5f), 0.0f, 4, 3)) << "0 spawns nothing";
}

}  // namespace
}  // namespace parallel_erosion
