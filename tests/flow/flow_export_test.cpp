// FlowSimulation end to end through the real shared library.
#include "float_bits.hpp"
#include "host_library.hpp"
#include "pit_grids.hpp"

#include <omp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using test_host::recorded;
using Strings = std::vector<std::string>;

struct Grids {
    std::vector<float> heights, flow_map, seed_mask;
};

// Heights that fall by 1 per column along +x: every interior position has a gradient.
std::vector<float> plane(int rows, int cols) {
    std::vector<float> h(static_cast<std::size_t>(rows) * cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) h[static_cast<std::size_t>(y) * cols + x] = -static_cast<float>(x);
    return h;
}

Grids grids(std::vector<float> heights, float map_value = 0.25f) {
    Grids g;
    g.heights = std::move(heights);
    g.flow_map.assign(g.heights.size(), map_value);
    g.seed_mask.assign(g.heights.size(), 1.0f);
    return g;
}

FlowParameters parameters(int cols, int rows) {
    FlowParameters p{};
    p.width = cols;
    p.height = rows;
    p.trace_length = 0.5f;
    p.raise = 1.0f;
    p.seed = 11;
    return p;
}

ExportStatus run(Grids& g, const FlowParameters& p, bool mask, const HostCallbacks* callbacks) {
    static const auto fn = test_host::library_export<decltype(&::FlowSimulation)>("FlowSimulation");
    static QueueHandle queue = test_host::library().create_queue("cpu", nullptr);
    return fn(queue, g.heights.data(), g.flow_map.data(), mask ? g.seed_mask.data() : nullptr, &p, callbacks);
}

bool same(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (float_bits(a[i]) != float_bits(b[i])) return false;
    return true;
}

using test_host::progress_event;

// 48 x 64 cells: 3072 seeds without a mask, in 32 batches of 96 full-length paths.
constexpr int rows = 48, cols = 64;
const std::string budget = std::to_string(64 << 20);  // 28 bytes a cell is less than 64 MiB

TEST(FlowExport, CallbackOrderAndProgressPerBatch) {
    const HostCallbacks callbacks = test_host::recording_callbacks();
    // 3072 seeds run 32 batches, 20 seeds (a 4 x 5 grid) 20; the last report stays below 100
    // either way (the thresholds, sums of 1.6, pass 32 just above it).
    struct Case {
        int rows, cols, batches;
        double last;
    };
    for (const Case c : {Case{rows, cols, 32, 96.875}, Case{4, 5, 20, 62.5}}) {
        SCOPED_TRACE(c.batches);
        recorded().clear();
        Grids g = grids(pit_test::rough_terrain(c.rows, c.cols));
        ASSERT_EQ(run(g, parameters(c.cols, c.rows), false, &callbacks), ORVO_STATUS_OK);
        // 32 units of work; a report, then the cancel question, at every further 5 % (1.6 units).
        Strings expected = {"reserved " + budget, progress_event(0.0)};
        double next = 1.6;
        for (int done = 1; done <= c.batches; ++done)
            if (done >= next) {
                next += 1.6;
                expected.push_back(progress_event(100.0 * done / 32.0));
                expected.push_back("cancel?");
            }
        expected.push_back("released " + budget);
        EXPECT_EQ(recorded(), expected);
        EXPECT_EQ(expected[2], "progress 6.25");
        EXPECT_EQ(expected[expected.size() - 3], progress_event(c.last));
    }
}

TEST(FlowExport, CancelAtTheFirstReportKeepsTheBatchesSoFar) {
    const HostCallbacks callbacks = test_host::recording_callbacks();
    Grids full = grids(pit_test::rough_terrain(rows, cols));
    ASSERT_EQ(run(full, parameters(cols, rows), false, nullptr), ORVO_STATUS_OK);

    recorded().clear();
    test_host::cancel_at_call(1);
    Grids partial = grids(pit_test::rough_terrain(rows, cols));
    EXPECT_EQ(run(partial, parameters(cols, rows), false, &callbacks), ORVO_STATUS_CANCELLED);
    test_host::cancel_at_call(0);
    const Strings expected = {"reserved " + budget, progress_event(0.0), "progress 6.25", "cancel?",
                              "released " + budget};
    EXPECT_EQ(recorded(), expected);
    // Two batches accumulated: less than the full run wherever the full run has more.
    std::size_t visited = 0, fewer = 0;
    for (std::size_t i = 0; i < full.flow_map.size(); ++i) {
        ASSERT_LE(partial.flow_map[i], full.flow_map[i]) << i;
        visited += partial.flow_map[i] > 0.0f;
        fewer += partial.flow_map[i] < full.flow_map[i];
    }
    EXPECT_GT(visited, 100u);
    EXPECT_GT(fewer, visited);
}

TEST(FlowExport, NoSeedLeavesTheHostMapAndReportsOnlyTheStart) {
    const HostCallbacks callbacks = test_host::recording_callbacks();
    recorded().clear();
    Grids g = grids(pit_test::rough_terrain(rows, cols), 0.75f);
    std::fill(g.seed_mask.begin(), g.seed_mask.end(), 0.0f);
    g.flow_map[5] = std::numeric_limits<float>::quiet_NaN();
    const Grids before = g;
    ASSERT_EQ(run(g, parameters(cols, rows), true, &callbacks), ORVO_STATUS_OK);
    EXPECT_TRUE(same(g.flow_map, before.flow_map));
    EXPECT_EQ(recorded(), (Strings{"reserved " + budget, progress_event(0.0), "released " + budget}));

    // A one-cell grid's mask counts as no mask: its cell seeds (and, in the last row and
    // column, counts nothing), so the map is cleared.
    Grids one = grids({4.0f}, 5.0f);
    one.seed_mask = {0.0f};
    ASSERT_EQ(run(one, parameters(1, 1), true, nullptr), ORVO_STATUS_OK);
    EXPECT_EQ(float_bits(one.flow_map[0]), float_bits(0.0f));
}

// A mask of NaN cells seeds every cell in Orvo.AdaptiveCpp (the map is traced) and none in
// Orvo.oneAPI (the host's map stays as it was).
#if ORVO_ONEAPI
constexpr bool nan_mask_seeds = false;
#else
constexpr bool nan_mask_seeds = true;
#endif

TEST(FlowExport, NanMaskCellsSeedOnlyInTheAdaptiveCppDeliverable) {
    Grids g = grids(plane(rows, cols), 0.75f);
    std::fill(g.seed_mask.begin(), g.seed_mask.end(), std::numeric_limits<float>::quiet_NaN());
    ASSERT_EQ(run(g, parameters(cols, rows), true, nullptr), ORVO_STATUS_OK);
    const auto kept = std::count(g.flow_map.begin(), g.flow_map.end(), 0.75f);
    const auto traced =
        std::count_if(g.flow_map.begin(), g.flow_map.end(), [](float v) { return v > 0.0f && v < 0.75f; });
    if (nan_mask_seeds) {
        EXPECT_EQ(kept, 0) << "the map is cleared and traced";
        EXPECT_GT(traced, rows * cols / 2) << "paths from every cell";
    } else {
        EXPECT_EQ(kept, rows * cols) << "no seed: the host's map stays";
    }
}

TEST(FlowExport, ValuesBelowOneWithUnvisitedCellsExactlyZero) {
    struct Case {
        const char* what;
        std::vector<float> heights;
        bool anything;
    };
    const Case cases[] = {
        {"rough terrain", pit_test::rough_terrain(rows, cols), true},
        {"flat terrain", std::vector<float>(static_cast<std::size_t>(rows) * cols, 3.0f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grids g = grids(c.heights, 9.0f);
        ASSERT_EQ(run(g, parameters(cols, rows), false, nullptr), ORVO_STATUS_OK);
        std::size_t visited = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                const float v = g.flow_map[static_cast<std::size_t>(y) * cols + x];
                ASSERT_TRUE(v >= 0.0f && v < 1.0f) << y << ", " << x << ": " << v;
                if (v == 0.0f) {
                    ASSERT_EQ(float_bits(v), 0u);
                }
                visited += v > 0.0f;
                // Paths never count a cell of the last row or column.
                if (y == rows - 1 || x == cols - 1) {
                    ASSERT_EQ(float_bits(v), 0u) << y << ", " << x;
                }
            }
        if (c.anything)
            EXPECT_GT(visited, static_cast<std::size_t>(rows * cols / 4));
        else
            EXPECT_EQ(visited, 0u);
    }
}

// Step values at the ends of their range: negative values give 0 steps, and a step value of 0
// or less weighs its batches 0; a large one (not finite or 2^31 and above are refused) lets
// the paths run to the grid's edge.
TEST(FlowExport, StepValuesOutsideTheirRange) {
    struct Case {
        const char* what;
        float trace_length;
        enum { cleared, seed_cells_once, paths } result;
    };
    const Case cases[] = {
        {"s below 0", -1.0f, Case::cleared},
        {"s = 0", -2.0f / cols, Case::cleared},
        {"s = 0.5: no steps, one move", -1.5f / cols, Case::seed_cells_once},
        {"s = 1.5: one step, one move", -0.5f / cols, Case::seed_cells_once},
        {"s near 2^24", 1.0e6f, Case::paths},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grids g = grids(plane(rows, cols), 9.0f);
        FlowParameters p = parameters(cols, rows);
        p.trace_length = c.trace_length;
        ASSERT_EQ(run(g, p, false, nullptr), ORVO_STATUS_OK);
        std::vector<float> values;
        for (float v : g.flow_map) {
            ASSERT_TRUE(v >= 0.0f && v < 1.0f) << v;
            if (v != 0.0f) values.push_back(v);
        }
        switch (c.result) {
            case Case::cleared:
                EXPECT_TRUE(values.empty());
                break;
            case Case::seed_cells_once:
                // Every interior seed counts its own cell once, all in batches of one weight.
                ASSERT_EQ(values.size(), static_cast<std::size_t>((rows - 1) * (cols - 1)));
                for (float v : values) ASSERT_EQ(float_bits(v), float_bits(values[0]));
                break;
            case Case::paths:
                // Paths run to the grid's edge: the cells near it gather many.
                EXPECT_EQ(values.size(), static_cast<std::size_t>((rows - 1) * (cols - 1)));
                EXPECT_GT(g.flow_map[static_cast<std::size_t>(rows / 2) * cols + cols - 2],
                          g.flow_map[static_cast<std::size_t>(rows / 2) * cols + 1]);
                break;
        }
    }
}

// Visit counts are whole numbers, so the order of the atomic additions cannot show.
TEST(FlowExport, BitIdenticalBetweenRunsAndThreadCounts) {
    constexpr int big_rows = 128, big_cols = 160;  // grid kernels and paths run on a team
    const FlowParameters p = parameters(big_cols, big_rows);
    std::vector<std::vector<float>> maps;
    for (int threads : {8, 8, 1}) {
        omp_set_num_threads(threads);
        Grids g = grids(pit_test::rough_terrain(big_rows, big_cols));
        for (std::size_t i = 0; i < g.seed_mask.size(); ++i) g.seed_mask[i] = static_cast<float>(i % 5) * 0.3f;
        EXPECT_EQ(run(g, p, true, nullptr), ORVO_STATUS_OK);
        maps.push_back(g.flow_map);
    }
    omp_set_num_threads(omp_get_num_procs());
    EXPECT_TRUE(same(maps[0], maps[1]));
    EXPECT_TRUE(same(maps[0], maps[2]));
    EXPECT_GT(std::count_if(maps[0].begin(), maps[0].end(), [](float v) { return v > 0.0f; }), 1000);
}

}  // namespace
