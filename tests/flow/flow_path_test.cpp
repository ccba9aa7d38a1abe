// Flow paths through the tracing kernel and in a host loop, and the flow driver's batches on
// grids where every path runs alone.
#include "flow/flow.hpp"
#include "flow/flow_path.hpp"
#include "flow/flow_reference.hpp"
#include "flow/pit_passes.hpp"
#include "flow/seed_batches.hpp"
#include "float_bits.hpp"
#include "pit_grids.hpp"
#include "random/directions.hpp"
#include "random/xorshift.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

using pit_test::read;
using pit_test::write;

// Heights that fall by 1 per column along +x.
std::vector<float> slope(int rows, int cols) {
    std::vector<float> h(static_cast<std::size_t>(rows) * cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) h[static_cast<std::size_t>(y) * cols + x] = -static_cast<float>(x);
    return h;
}

// The slope down to column 3, level from there on.
std::vector<float> slope_onto_flat(int rows, int cols) {
    std::vector<float> h = slope(rows, cols);
    for (float& v : h) v = std::max(v, -3.0f);
    return h;
}

// The visits of one tracing kernel over `terrain`, from a single seed point.
std::vector<float> kernel_visits(const std::vector<float>& terrain, int rows, int cols, sycl::float2 seed_point,
                                 std::uint32_t count, std::uint32_t steps) {
    sycl::queue q = pit_test::in_order_queue();
    FlowParameters p{};
    p.width = cols;
    p.height = rows;
    p.seed = 5;
    std::vector<float> heights = terrain, map(terrain.size());
    HostCallbacks file_copy{};
    flow::Flow object(&q, &p, heights.data(), map.data(), nullptr, nullptr, file_copy);
    write(object.filled, terrain);
    write(object.visits, std::vector<float>(terrain.size(), 0.0f));
    const std::array<sycl::float2, 32> table = random_helpers::make_directions(p.seed + 14u);
    const std::vector<sycl::float2> points = {{0.5f, 0.5f}, seed_point};
    sycl::buffer<sycl::float2, 1> seeds(points.data(), sycl::range<1>(points.size()));
    sycl::buffer<sycl::float2, 1> directions(table.data(), sycl::range<1>(table.size()));
    object.flow(seeds, 1, count, steps, object.filled, object.visits, directions);
    return read(object.visits);
}

struct KernelCase {
    std::string what;
    std::vector<float> (*terrain)(int, int);
    sycl::float2 seed;
    std::uint32_t count, steps;
    float visits;
};

std::vector<float> flat(int rows, int cols) { return std::vector<float>(static_cast<std::size_t>(rows) * cols, 2.0f); }

TEST(FlowKernel, CaseTable) {
    constexpr int rows = 64, cols = 64;
    const sycl::float2 start{2.5f, 32.5f};
    const KernelCase cases[] = {
        {"seed in the last column", slope, {63.5f, 32.5f}, 1, 16, 0.0f},
        {"seed in the last row", slope, {2.5f, 63.5f}, 1, 16, 0.0f},
        {"zero gradient", flat, start, 1, 16, 0.0f},
        {"count 0", slope, start, 0, 16, 0.0f},
        {"steps 0: one move", slope, start, 1, 0, 1.0f},
        {"steps 1: one move", slope, start, 1, 1, 1.0f},
        {"steps 2: one move", slope, start, 1, 2, 1.0f},
        {"steps 16 on a long slope", slope, start, 1, 16, 15.0f},
        {"steps 40 on a long slope", slope, start, 1, 40, 39.0f},
        // Onto the flat at the first move, then level moves without turns: the seed, one
        // descending position and as many level ones as the climb limit allows.
        {"short path onto a flat: fifth level move ends it", slope_onto_flat, start, 1, 16, 6.0f},
        {"steps 50 keep the limit 4", slope_onto_flat, start, 1, 50, 6.0f},
        {"steps 63: limit 5", slope_onto_flat, start, 1, 63, 7.0f},
        {"steps 100: ninth level move ends it", slope_onto_flat, start, 1, 100, 10.0f},
    };
    for (const KernelCase& c : cases) {
        const std::vector<float> visits = kernel_visits(c.terrain(rows, cols), rows, cols, c.seed, c.count, c.steps);
        EXPECT_EQ(std::accumulate(visits.begin(), visits.end(), 0.0f), c.visits) << c.what;
        if (c.visits > 0.0f) {
            EXPECT_EQ(visits[32 * cols + 2], 1.0f) << c.what;
        }
        for (float v : visits) ASSERT_EQ(v, std::floor(v)) << c.what;
    }
}

// Host grids for trace_path that record the visited cells and the table entries read, in order.
struct RecordingGrids {
    int cols;
    std::vector<float> cells;
    std::array<sycl::float2, 32> table;
    std::vector<std::pair<int, int>> visited;
    std::vector<std::uint32_t> turns;

    struct Rows {
        const float* cells;
        int cols;
        const float* operator[](std::int64_t r) const { return cells + r * cols; }
    };
    Rows heights() const { return {cells.data(), cols}; }
    sycl::float2 direction(std::uint32_t j) {
        turns.push_back(j);
        return table[j];
    }
    void visit(std::int64_t r, std::int64_t c) { visited.emplace_back(static_cast<int>(r), static_cast<int>(c)); }
};

TEST(FlowPath, TurnsWithMomentumTowardsTheTableTerm) {
    // Every table entry points along +y, the slope along +x: each move turns by
    // normalize(0.7 x (0, 1) + 1.2 x dir + (1, 0)).
    constexpr int rows = 64, cols = 64;
    RecordingGrids g{cols, slope(rows, cols), {}, {}, {}};
    g.table.fill(sycl::float2(0.0f, 1.0f));
    flow::trace_path(flow::flow_call(rows, cols, 16, 9), g, 4, {2.5f, 20.5f});

    float px = 2.5f, py = 20.5f, dx = 1.0f, dy = 0.0f;
    std::vector<std::pair<int, int>> expected = {{20, 2}};
    for (int move = 1; move < 15; ++move) {
        px += dx;
        py += dy;
        expected.emplace_back(static_cast<int>(py), static_cast<int>(px));
        const float sx = (0.7f * 0.0f + 1.2f * dx) - -1.0f;
        const float sy = (0.7f * 1.0f + 1.2f * dy) - 0.0f;
        const float len = std::sqrt(sx * sx + sy * sy);
        dx = sx / len;
        dy = sy / len;
    }
    EXPECT_EQ(g.visited, expected);
    EXPECT_GT(expected.back().first, 25);  // the turns took the path well off its row
}

TEST(FlowPath, OneDrawBeforeTheWalkAndOnePerMove) {
    // Seed index + seed wrapping to 0 takes the replacement state.
    struct Case {
        std::uint32_t index, seed;
    };
    for (const Case c : {Case{4, 9}, Case{0xFFFFFFF7u, 9}}) {
        constexpr int rows = 64, cols = 64;
        RecordingGrids g{cols, slope(rows, cols), random_helpers::make_directions(23), {}, {}};
        flow::trace_path(flow::flow_call(rows, cols, 16, c.seed), g, c.index, {2.5f, 32.5f});
        std::uint32_t state = random_helpers::xorshift32(random_helpers::nonzero_state(c.index + c.seed));
        std::vector<std::uint32_t> expected;
        for (int move = 0; move < 15; ++move) {
            state = random_helpers::xorshift32(state);
            expected.push_back((state * 625341313u - 1u) % 32u);
        }
        EXPECT_EQ(g.turns, expected) << c.index;
        EXPECT_EQ(g.visited.size(), 15u);
    }
}

// The driver on a plane falling along +x, seeded by a mask in column 2 of every 12th row, so
// that every path runs alone: each visited cell holds the visits of one path of one batch. The
// grids stay below the size at which the runtime spreads a kernel over a team.
struct DriverRun {
    std::vector<float> map, filled, pit_filled;
};

constexpr int driver_cols = 20;

int driver_rows(int seeds) { return 12 * seeds + 12; }

DriverRun run_driver(int seeds, float trace_length, float raise) {
    const int rows = driver_rows(seeds), cols = driver_cols;
    sycl::queue q = pit_test::in_order_queue();
    FlowParameters p{};
    p.width = cols;
    p.height = rows;
    p.trace_length = trace_length;
    p.raise = raise;
    p.seed = 3;
    std::vector<float> heights = slope(rows, cols), map(heights.size(), 7.0f), mask(heights.size(), 0.0f);
    for (int k = 0; k < seeds; ++k) mask[static_cast<std::size_t>(12 * k + 6) * cols + 2] = 2.0f;
    HostCallbacks file_copy{};
    DriverRun run;
    {
        flow::Flow object(&q, &p, heights.data(), map.data(), mask.data(), nullptr, file_copy);
        pit_filling::copy_grid(q, object.heights, object.filled);
        object.fill_pits();
        run.pit_filled = read(object.filled);
        object.process();
        run.filled = read(object.filled);
    }
    run.map = map;
    return run;
}

// What a batch adds to a cell that k paths' positions passed: f(w x k).
float folded(float w, float k) {
    const float v = w * k;
    return v * 0.03125f / (v + 8.0f) + 0.0f;
}

struct DriverCase {
    std::string what;
    int seeds;
    float trace_length;
    std::int32_t short_count, quota;  // per batch
    float visits_per_path;
};

TEST(FlowDriver, ShortAndFullCallsWeightsAndRaise) {
    const DriverCase cases[] = {
        // Fewer than 32 seeds: one short call of 16 steps per batch, whatever s is; the weight
        // takes m = min(s, 16).
        {"20 seeds, s = 2", 20, 0.0f, 1, 0, 15.0f},
        {"20 seeds, s = 162", 20, 8.0f, 1, 0, 15.0f},
        // A multiple of 32: full calls only, with s truncated (20 x 0.66 + 2 = 15.2: 14 moves).
        {"64 seeds, s = 2", 64, 0.0f, 0, 2, 1.0f},
        {"64 seeds, s = 15.2", 64, 0.66f, 0, 2, 14.0f},
    };
    for (const DriverCase& c : cases) {
        SCOPED_TRACE(c.what);
        const float s = flow_common::full_steps(driver_cols, c.trace_length);
        const std::uint64_t cells = static_cast<std::uint64_t>(driver_rows(c.seeds)) * driver_cols;
        const float w = flow_common::batch_weight(c.seeds, c.short_count, c.quota, s, cells);
        ASSERT_GT(w, 0.0f);
        const DriverRun level = run_driver(c.seeds, c.trace_length, 0.0f);
        const DriverRun raised = run_driver(c.seeds, c.trace_length, 250.0f);
        const float r = 250.0f * 1e-5f;
        EXPECT_EQ(level.filled, level.pit_filled);  // raise 0 keeps the pit-filled terrain
        EXPECT_EQ(raised.map, level.map);           // paths alone: the raise steers none of them

        float total = 0.0f;
        for (std::size_t i = 0; i < level.map.size(); ++i) {
            float k = 0.0f;
            if (level.map[i] != 0.0f) {
                for (float n : {1.0f, 2.0f, 3.0f})
                    if (float_bits(level.map[i]) == float_bits(folded(w, n))) k = n;
                ASSERT_NE(k, 0.0f) << "cell " << i << " holds " << level.map[i];
            }
            total += k;
            // Unvisited cells too pass through the multiply-add (which turns -0 into +0), fused
            // as the deliverable fuses it.
            const float expected_height = deliverable::mul_add(k, r, raised.pit_filled[i]);
            ASSERT_TRUE(same_bits(expected_height, raised.filled[i])) << i;
        }
        EXPECT_EQ(total, static_cast<float>(c.seeds) * c.visits_per_path);
    }
}

// The kernels against the plain loops on rough ground, where later batches follow the raised
// paths of earlier ones: whole-number visits make the maps equal bit for bit. Paths longer than
// one kernel's moves go on over several kernels with the same bits.
TEST(FlowDriver, MatchesThePlainLoops) {
    struct Case {
        int rows, cols;
        bool mask;
        float trace_length;
    };
    for (const Case c : {Case{120, 160, false, 0.5f}, Case{97, 61, true, 2.0f}, Case{20, 7, false, 0.1f},
                         Case{24, 20, false, 60.0f}}) {
        static_assert(flow::Flow::moves_per_kernel < 20 * 60, "the last case's paths span kernels");
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
        sycl::queue q = pit_test::in_order_queue();
        FlowParameters p{};
        p.width = c.cols;
        p.height = c.rows;
        p.trace_length = c.trace_length;
        p.raise = 40.0f;
        p.seed = 17;
        std::vector<float> heights = pit_test::rough_terrain(c.rows, c.cols), mask(heights.size());
        for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<float>(i % 3) * 0.45f;
        std::vector<float> map(heights.size(), 3.0f), expected(heights.size(), 3.0f);
        HostCallbacks file_copy{};
        {
            flow::Flow object(&q, &p, heights.data(), map.data(), c.mask ? mask.data() : nullptr, nullptr,
                              file_copy);
            object.process();
        }
        ASSERT_TRUE(flow::reference::flow_map(heights, c.mask ? mask.data() : nullptr, p, expected));
        for (std::size_t i = 0; i < map.size(); ++i) ASSERT_TRUE(same_bits(expected[i], map[i])) << i;
        EXPECT_GT(std::count_if(map.begin(), map.end(), [](float v) { return v > 0.0f; }), c.rows * c.cols / 8);
        // The other deliverable's arithmetic (seed jitter, batch weights, raise) gives other bits.
        if (c.rows == 120) {
            std::vector<float> other(heights.size(), 3.0f);
            ASSERT_TRUE(flow::reference::flow_map<!deliverable::oneapi>(heights, nullptr, p, other));
            EXPECT_FALSE(std::equal(map.begin(), map.end(), other.begin(),
                                    [](float a, float b) { return same_bits(a, b); }));
        }
    }
}

}  // namespace
