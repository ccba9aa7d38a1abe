// ColorTransportSimulation end to end through the real shared library.
#include "float_bits.hpp"
#include "host_library.hpp"
#include "pit_grids.hpp"

#include <hostsycl/control.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using test_host::recorded;

// Holds one terrain and what travels on it: the heights, three colour channels in c, and the seed
// and length masks passed to the export when run is asked for masks.
struct Colours {
    std::vector<float> heights, c[3], seed_mask, length_mask;
};

// Builds a rows x cols case. Channel 0 cycles through 13 steps from 0 to 1 (i = 14 gives 1/12),
// channel 1 is constant, channel 2 copies the heights, and both masks are all ones, so every cell
// seeds and no trace is shortened.
Colours colours(int rows, int cols) {
    Colours g;
    g.heights = pit_test::rough_terrain(rows, cols);
    const std::size_t n = g.heights.size();
    for (int k = 0; k < 3; ++k) g.c[k].resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        g.c[0][i] = static_cast<float>(i % 13) / 12.0f;  // varied
        g.c[1][i] = 0.375f;                             // constant
        g.c[2][i] = g.heights[i];                       // follows the terrain
    }
    g.seed_mask.assign(n, 1.0f);
    g.length_mask.assign(n, 1.0f);
    return g;
}

// Takes (cols, rows), the reverse of colours(rows, cols); the width and height set here must match
// the grids that colours built.
ColorTransportParameters parameters(int cols, int rows) {
    ColorTransportParameters p{};
    p.width = cols;
    p.height = rows;
    p.trace_length = 0.5f;
    p.color_inertia = 0.5f;
    p.blend = 0.5f;
    p.raise = 1.0f;
    p.carry_length = 0.3f;
    p.seed = 21;
    return p;
}

// The export and the "cpu" queue are looked up once in statics and shared by every test in this
// process. With masks false, both mask pointers go in as null.
ExportStatus run(Colours& g, const ColorTransportParameters& p, bool masks, const HostCallbacks* callbacks) {
    static const auto fn =
        test_host::library_export<decltype(&::ColorTransportSimulation)>("ColorTransportSimulation");
    static QueueHandle queue = test_host::library().create_queue("cpu", nullptr);
    return fn(queue, g.heights.data(), g.c[0].data(), g.c[1].data(), g.c[2].data(),
              masks ? g.seed_mask.data() : nullptr, masks ? g.length_mask.data() : nullptr, &p, callbacks);
}

// Compares element by element through float_bits over a's length, so b must be at least as long as
// a.
bool same(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (float_bits(a[i]) != float_bits(b[i])) return false;
    return true;
}

// 48 x 64 cells, which gives the progress counts of 32 batches checked below.
constexpr int rows = 48, cols = 64;

// With color_inertia and blend in [0, 1] every channel stays within its input range; blend 0
// gives the colours back bit for bit.
TEST(ColorTransportExport, ColoursFlowWithinTheirRangeAndConstantsStay) {
    struct Case {
        float color_inertia, blend;
    };
    // The last case, blend 0, is the one expected to return the colours unchanged.
    const Case cases[] = {{0.5f, 0.5f}, {0.5f, 1.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.25f}, {0.5f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("color_inertia " + std::to_string(c.color_inertia) + ", blend " + std::to_string(c.blend));
        Colours g = colours(rows, cols);
        const Colours before = g;
        ColorTransportParameters p = parameters(cols, rows);
        p.color_inertia = c.color_inertia;
        p.blend = c.blend;
        ASSERT_EQ(run(g, p, false, nullptr), ORVO_STATUS_OK);
        EXPECT_TRUE(same(g.heights, before.heights));
        if (c.blend == 0.0f) {
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(same(g.c[k], before.c[k])) << k;
            continue;
        }
        // The varied channel must actually move, so an export that does nothing fails here.
        EXPECT_FALSE(same(g.c[0], before.c[0]));
        for (int k = 0; k < 3; ++k) {
            const auto [lo, hi] = std::minmax_element(before.c[k].begin(), before.c[k].end());
            for (float v : g.c[k]) {
                ASSERT_TRUE(std::isfinite(v));
                // Tolerance for the rounding of the blend.
                ASSERT_GE(v, *lo - 1e-5f) << k;
                ASSERT_LE(v, *hi + 1e-5f) << k;
            }
        }
        // Any weighted mix of 0.375 with itself stays at 0.375, up to the rounding allowed here.
        for (float v : g.c[1]) ASSERT_NEAR(v, 0.375f, 1e-6f);
    }
}

TEST(ColorTransportExport, NoSeedsLeaveTheColoursAndReportOnlyTheStart) {
    Colours g = colours(rows, cols);
    // With no cell seeded, no trace starts; only the start report is expected, and the masks are
    // checked to be left untouched.
    std::fill(g.seed_mask.begin(), g.seed_mask.end(), 0.0f);
    const Colours before = g;
    const HostCallbacks callbacks = test_host::recording_callbacks();
    recorded().clear();
    ASSERT_EQ(run(g, parameters(cols, rows), true, &callbacks), ORVO_STATUS_OK);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(same(g.c[k], before.c[k])) << k;
    EXPECT_TRUE(same(g.seed_mask, before.seed_mask));
    EXPECT_TRUE(same(g.length_mask, before.length_mask));
    const auto progress = std::count_if(recorded().begin(), recorded().end(),
                                        [](const std::string& s) { return s.rfind("progress", 0) == 0; });
    EXPECT_EQ(progress, 1);
}

TEST(ColorTransportExport, ProgressPerBatchAndCancellationAtTheFirstReport) {
    const HostCallbacks callbacks = test_host::recording_callbacks();
    recorded().clear();
    Colours full = colours(rows, cols);
    ASSERT_EQ(run(full, parameters(cols, rows), false, &callbacks), ORVO_STATUS_OK);
    std::vector<double> reports;
    for (const std::string& s : recorded())
        if (s.rfind("progress ", 0) == 0) reports.push_back(std::stod(s.substr(9)));
    // 0 from the start, then one report each time the batches done pass a further 5 % of 32
    // (1.6, 3.2, ...): after batch 2, 4, 5, 7, ..., each 100 x batches / 32.
    ASSERT_GE(reports.size(), 19u);
    EXPECT_EQ(reports[0], 0.0);
    EXPECT_DOUBLE_EQ(reports[1], 100.0 * 2.0 / 32.0);
    for (std::size_t i = 1; i < reports.size(); ++i) {
        // Turns each percentage back into a batch count, which must be whole, for example 6.25 %
        // gives 2 batches.
        const double batches = reports[i] * 32.0 / 100.0;
        EXPECT_DOUBLE_EQ(batches, std::round(batches)) << i;
        // Thresholds at 1.6, 3.2, 4.8 and 6.4 batches are first passed after batches 2, 4, 5 and
        // 7, so consecutive reports lie one or two batches apart.
        EXPECT_GE(reports[i] - reports[i - 1], 100.0 / 32.0 - 1e-9) << i;
        EXPECT_LE(reports[i] - reports[i - 1], 200.0 / 32.0 + 1e-9) << i;
    }
    // The last report comes after batch 31 or 32.
    EXPECT_GE(reports.back(), 100.0 * 31.0 / 32.0);
    EXPECT_LE(reports.back(), 100.0);

    // Cancels at the report the helper counts as call 1; the expected state is two blended
    // batches, written and not rolled back.
    test_host::cancel_at_call(1);
    Colours cancelled = colours(rows, cols);
    const Colours before = cancelled;
    EXPECT_EQ(run(cancelled, parameters(cols, rows), false, &callbacks), ORVO_STATUS_CANCELLED);
    test_host::cancel_at_call(0);
    EXPECT_FALSE(same(cancelled.c[0], before.c[0]));  // two batches blended
    // Differs from the full run as well, so the cancelled run stopped before all batches.
    EXPECT_FALSE(same(cancelled.c[0], full.c[0]));
}

TEST(ColorTransportExport, ZeroStepValueAndNegativeOwnWeightGiveNoNaN) {
    struct Case {
        const char* what;
        float trace_length, color_inertia;
    };
    // Edge values named by each case; only the absence of NaN is checked, since the range test
    // above assumes weights within [0, 1].
    const Case cases[] = {{"s = 0", -2.0f / cols, 0.5f}, {"own weight -6", 0.5f, 1.9f}};
    for (const Case& c : cases) {
        Colours g = colours(rows, cols);
        ColorTransportParameters p = parameters(cols, rows);
        p.trace_length = c.trace_length;
        p.color_inertia = c.color_inertia;
        ASSERT_EQ(run(g, p, true, nullptr), ORVO_STATUS_OK) << c.what;
        for (int k = 0; k < 3; ++k)
            for (float v : g.c[k]) ASSERT_FALSE(std::isnan(v)) << c.what;
    }
}

TEST(ColorTransportExport, SameSeedSameVisitsAndRaiseZeroRuns) {
    Colours a = colours(rows, cols), b = colours(rows, cols);
    ColorTransportParameters p = parameters(cols, rows);
    p.raise = 0.0f;
    ASSERT_EQ(run(a, p, true, nullptr), ORVO_STATUS_OK);
    ASSERT_EQ(run(b, p, true, nullptr), ORVO_STATUS_OK);
    // The same seed must give the same visits; the two runs are compared within 1e-5 rather than
    // bit for bit.
    for (std::size_t i = 0; i < a.c[0].size(); ++i) ASSERT_NEAR(a.c[0][i], b.c[0][i], 1e-5f) << i;
}

}  // namespace
