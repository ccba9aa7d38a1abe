// ThermalSimulation through the real shared library, as a host calls it.
#include "queue_test.hpp"
#include "thermal_library.hpp"

#include "thermal/thermal_reference.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using thermal_test::library;
using thermal_test::recorded;

void quiet_progress(double) {}
bool never_cancel() { return false; }
void quiet_text(const char*) {}
void quiet_nothing() {}
void quiet_bytes(size_t) {}
int quiet_zero() { return 0; }
const HostCallbacks quiet{&quiet_progress, &never_cancel, &quiet_text,
                          &quiet_nothing,  &quiet_text, &quiet_bytes, &quiet_bytes, &quiet_zero};

// A rough terrain: a steep cone on rolling ground, in height units.
std::vector<float> terrain(int width, int height) {
    std::vector<float> h(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float dx = static_cast<float>(x) - 0.45f * width, dy = static_cast<float>(y) - 0.55f * height;
            const float cone = std::fmax(0.0f, 30.0f - 2.0f * std::sqrt(dx * dx + dy * dy));
            h[static_cast<std::size_t>(y) * width + x] =
                cone + 3.0f * std::sin(0.3f * x) * std::cos(0.2f * y) + 0.05f * static_cast<float>((x * 7 + y * 13) % 5);
        }
    return h;
}

std::vector<float> ramp(int width, int height, float scale) {
    std::vector<float> m(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = scale * static_cast<float>((i * 37) % 101) / 100.0f;
    return m;
}

// Three levels over an odd-sized grid (67 x 45, then 33 x 22 and 16 x 11), with the window
// iterations 21 to 32 of 41 on the base.
ThermalParameters pyramid_parameters(int width = 67, int height = 45) {
    ThermalParameters p{};
    p.width = width;
    p.height = height;
    p.amount = 0.02f;
    p.weathering_rate = 3.0f;
    p.weathering_character = 0.6f;
    p.talus_angle = 30.0f;
    p.feature_size = 8.0f;
    p.world_size = static_cast<float>(width);
    p.height_scale = 1.0f;
    p.transit_loss = 0.3f;
    return p;
}

// One level (x = 1): index 0, amount x 2560 iterations, talus zero throughout.
ThermalParameters single_level_parameters(int width, int height, int iterations) {
    ThermalParameters p = pyramid_parameters(width, height);
    p.feature_size = 2.0f;
    p.amount = static_cast<float>(iterations) / 2560.0f;
    p.transit_loss = 0.0f;
    return p;
}

struct Result {
    ExportStatus status;
    std::vector<float> heights, loose, weathered;
};

// The queue is made with callbacks that record nothing.
class ThermalExport : public test_host::QueueTest {
protected:
    ThermalExport() { queue_callbacks = &quiet; }

    Result run(const ThermalParameters& p, std::vector<float> heights, float* weathering_mask = nullptr,
               float* loss_mask = nullptr, float fill = 0.0f) {
        const std::size_t n = heights.size();
        Result r{0, std::move(heights), std::vector<float>(n, fill), std::vector<float>(n, fill)};
        r.status = library().call(queue, r.heights.data(), r.loose.data(), r.weathered.data(), weathering_mask,
                                      loss_mask, &p, &callbacks);
        return r;
    }
};

Result reference(const ThermalParameters& c, std::vector<float> heights, const float* weathering_mask = nullptr,
                 const float* loss_mask = nullptr) {
    thermal::Parameters p;
    std::memcpy(&p, &c, sizeof p);
    const std::size_t n = heights.size();
    Result r{0, std::move(heights), std::vector<float>(n), std::vector<float>(n)};
    thermal::reference::thermal_simulation(r.heights.data(), r.loose.data(), r.weathered.data(), weathering_mask,
                                           loss_mask, p);
    return r;
}

void expect_same(const Result& a, const Result& b) {
    EXPECT_EQ(a.heights, b.heights);
    EXPECT_EQ(a.loose, b.loose);
    EXPECT_EQ(a.weathered, b.weathered);
}

double sum(const std::vector<float>& v) {
    double s = 0.0;
    for (float x : v) s += x;
    return s;
}

// The kernels on buffers and the plain loops on vectors compute the same bits: levels,
// detail, rebuild, masks, window iterations and the final exchange of grids all agree.
TEST_F(ThermalExport, MatchesThePlainLoopImplementationBitForBit) {
    const ThermalParameters p = pyramid_parameters();
    std::vector<float> wmask = ramp(67, 45, 1.0f), lmask = ramp(67, 45, 0.8f);
    ThermalParameters masked = p;
    masked.use_weathering_mask = 1;
    masked.use_loss_mask = 1;
    {
        SCOPED_TRACE("no masks");
        const Result r = run(p, terrain(67, 45));
        ASSERT_EQ(r.status, ORVO_STATUS_OK);
        expect_same(r, reference(p, terrain(67, 45)));
    }
    {
        SCOPED_TRACE("both masks");
        const Result r = run(masked, terrain(67, 45), wmask.data(), lmask.data());
        ASSERT_EQ(r.status, ORVO_STATUS_OK);
        const Result ref = reference(masked, terrain(67, 45), wmask.data(), lmask.data());
        expect_same(r, ref);
        EXPECT_NE(r.heights, reference(p, terrain(67, 45)).heights) << "the masks change the result";
    }
}

// After an odd number of base iterations the host must still receive the last state.
TEST_F(ThermalExport, OddIterationCountsReturnTheFinalState) {
    for (int iterations : {1, 7, 8}) {
        SCOPED_TRACE(iterations);
        const ThermalParameters p = single_level_parameters(40, 40, iterations);
        const Result r = run(p, terrain(40, 40));
        ASSERT_EQ(r.status, ORVO_STATUS_OK);
        expect_same(r, reference(p, terrain(40, 40)));
    }
}

TEST_F(ThermalExport, SameResultOnOneAndEightThreads) {
    const ThermalParameters p = pyramid_parameters();
    omp_set_num_threads(1);
    const Result one = run(p, terrain(67, 45));
    omp_set_num_threads(8);
    const Result eight = run(p, terrain(67, 45));
    ASSERT_EQ(one.status, ORVO_STATUS_OK);
    expect_same(one, eight);
}

// 100 iterations of one level: a report at every 5 %, each followed by one cancel poll,
// between the memory announcements.
TEST_F(ThermalExport, ReportsProgressEveryFivePercent) {
    const ThermalParameters p = single_level_parameters(64, 64, 100);
    ASSERT_EQ(run(p, terrain(64, 64)).status, ORVO_STATUS_OK);
    std::vector<std::string> expected{"reserved 67108864", "progress 0"};
    for (int percent = 5; percent <= 100; percent += 5) {
        expected.push_back("progress " + std::to_string(percent));
        expected.emplace_back("cancel?");
    }
    expected.emplace_back("released 67108864");
    EXPECT_EQ(recorded(), expected);
}

// Cancelled at the 35 % report: no further report, status 1, and the grids hold the
// consistent state of the 35 iterations done.
TEST_F(ThermalExport, CancelledRunReturnsOneWithTheWorkDone) {
    thermal_test::cancel_at_call(7);
    const ThermalParameters p = single_level_parameters(64, 64, 100);
    const Result r = run(p, terrain(64, 64), nullptr, nullptr, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(r.status, ORVO_STATUS_CANCELLED);
    ASSERT_GE(recorded().size(), 3u);
    EXPECT_EQ(recorded()[recorded().size() - 3], "progress 35");
    EXPECT_EQ(recorded()[recorded().size() - 2], "cancel?");
    EXPECT_EQ(recorded().back(), "released 67108864");
    expect_same(r, reference(single_level_parameters(64, 64, 35), terrain(64, 64)));
}

TEST_F(ThermalExport, CancelledOnACoarseLevelStillRebuildsTheBase) {
    thermal_test::cancel_at_call(1);
    const ThermalParameters p = pyramid_parameters();
    const Result r = run(p, terrain(67, 45), nullptr, nullptr, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(r.status, ORVO_STATUS_CANCELLED);
    // The first report falls within the coarsest level's iterations; nothing is reported after it.
    EXPECT_EQ(recorded(), (std::vector<std::string>{"reserved 67108864", "progress 0", "progress 5.0575", "cancel?",
                                                    "released 67108864"}));
    for (std::size_t i = 0; i < r.heights.size(); ++i) {
        ASSERT_TRUE(std::isfinite(r.heights[i]) && std::isfinite(r.loose[i]) && std::isfinite(r.weathered[i])) << i;
    }
    EXPECT_GT(sum(r.weathered), 0.0) << "the coarse level's work reaches the base";
}

TEST_F(ThermalExport, AbsentMaskEqualsClearedFlagAndMasksStayUnchanged) {
    ThermalParameters flags_set = pyramid_parameters();
    flags_set.use_weathering_mask = 7;  // any non-zero value counts as set
    flags_set.use_loss_mask = 1;
    flags_set.reserved[0] = 0xAB;
    ThermalParameters flags_clear = pyramid_parameters();
    std::vector<float> wmask = ramp(67, 45, 1.0f), lmask = ramp(67, 45, 1.0f);
    const std::vector<float> wmask_before = wmask, lmask_before = lmask;

    const Result absent = run(flags_set, terrain(67, 45));
    const Result cleared = run(flags_clear, terrain(67, 45), wmask.data(), lmask.data());
    expect_same(absent, cleared);
    const Result used = run(flags_set, terrain(67, 45), wmask.data(), lmask.data());
    EXPECT_NE(used.weathered, cleared.weathered);
    EXPECT_EQ(wmask, wmask_before);
    EXPECT_EQ(lmask, lmask_before);

    std::vector<float> nothing(67 * 45, 0.0f);
    const Result no_weathering = run(flags_set, terrain(67, 45), nothing.data(), nullptr);
    EXPECT_EQ(sum(no_weathering.weathered), 0.0) << "a zero weathering mask weathers nothing";
}

TEST_F(ThermalExport, InputContentOfLooseAndWeatheredIsIrrelevant) {
    const ThermalParameters p = pyramid_parameters();
    const Result zeros = run(p, terrain(67, 45), nullptr, nullptr, 0.0f);
    const Result nans = run(p, terrain(67, 45), nullptr, nullptr, std::numeric_limits<float>::quiet_NaN());
    const Result huge = run(p, terrain(67, 45), nullptr, nullptr, 1e30f);
    expect_same(zeros, nans);
    expect_same(zeros, huge);
}

// Amount 0: the pyramid is built and collapsed without iterations; 1024 x 1024 announces
// 68 bytes per cell.
TEST_F(ThermalExport, AmountZeroGivesTheInputBack) {
    ThermalParameters p = pyramid_parameters(1024, 1024);
    p.amount = 0.0f;
    const std::vector<float> input = terrain(1024, 1024);
    const Result r = run(p, input);
    ASSERT_EQ(r.status, ORVO_STATUS_OK);
    EXPECT_EQ(recorded().front(), "reserved 71303168");
    for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_NEAR(r.heights[i], input[i], 1e-4f) << i;
        ASSERT_EQ(r.loose[i], 0.0f) << i;
        ASSERT_EQ(r.weathered[i], 0.0f) << i;
    }
}

TEST_F(ThermalExport, FlatTerrainStaysAsItIs) {
    const ThermalParameters p = pyramid_parameters();
    const std::vector<float> flat(67 * 45, 5.0f);
    const Result r = run(p, flat, nullptr, nullptr, 1.0f);
    ASSERT_EQ(r.status, ORVO_STATUS_OK);
    EXPECT_EQ(r.heights, flat);
    EXPECT_EQ(r.loose, std::vector<float>(flat.size(), 0.0f));
    EXPECT_EQ(r.weathered, std::vector<float>(flat.size(), 0.0f));
}

// Depths the grid cannot hold (world_size 0 asks for infinitely many levels, a two-row grid
// for ten) end at the first level with a single row or column.
TEST_F(ThermalExport, DeepRequestsStopAtTheSmallestLevel) {
    ThermalParameters zero_world = pyramid_parameters(32, 32);
    zero_world.world_size = 0.0f;
    EXPECT_EQ(run(zero_world, terrain(32, 32)).status, ORVO_STATUS_OK);
    const ThermalParameters flat = pyramid_parameters(1024, 2);
    const Result r = run(flat, terrain(1024, 2));
    EXPECT_EQ(r.status, ORVO_STATUS_OK);
    EXPECT_EQ(r.heights, reference(flat, terrain(1024, 2)).heights);
}

TEST_F(ThermalExport, RefusesMissingPointersWithoutAnyCallback) {
    const ThermalParameters p = pyramid_parameters(4, 4);
    std::vector<float> h(16, 1.0f), l(16), w(16);
    struct Case {
        const char* name;
        QueueHandle q;
        float *h, *l, *w;
        const ThermalParameters* p;
    };
    const Case cases[] = {
        {"queue", nullptr, h.data(), l.data(), w.data(), &p},
        {"heights", queue, nullptr, l.data(), w.data(), &p},
        {"loose", queue, h.data(), nullptr, w.data(), &p},
        {"weathered", queue, h.data(), l.data(), nullptr, &p},
        {"parameters", queue, h.data(), l.data(), w.data(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(library().call(c.q, c.h, c.l, c.w, nullptr, nullptr, c.p, &callbacks), ORVO_STATUS_FAILURE);
        EXPECT_TRUE(recorded().empty());
    }
    ThermalParameters empty = p;
    empty.height = 0;
    EXPECT_EQ(library().call(queue, h.data(), l.data(), w.data(), nullptr, nullptr, &empty, &callbacks),
              ORVO_STATUS_FAILURE);
    EXPECT_TRUE(recorded().empty());
}

// Requests whose iteration counts are not numbers or do not fit 32 bits would run for hours
// (or never end) before their first cancel poll: refused like a bad grid, with no callback.
TEST_F(ThermalExport, RefusesUnboundedIterationCounts) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float amount, feature_size, world_size;
    };
    const Case cases[] = {
        {"infinite amount", inf, 8.0f, 16.0f},
        {"largest float amount", std::numeric_limits<float>::max(), 8.0f, 16.0f},
        {"amount 1e30", 1e30f, 8.0f, 16.0f},
        {"count just beyond 32 bits", 1e6f, 8.0f, 16.0f},  // 2,560,000,000 iterations
        {"NaN amount", nan, 8.0f, 16.0f},
        {"negative infinite amount", -inf, 8.0f, 16.0f},
        {"infinite feature size", 0.02f, inf, 16.0f},
        {"NaN world size", 0.02f, 8.0f, nan},
        {"infinite world size", 0.02f, 8.0f, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThermalParameters p = pyramid_parameters(16, 12);
        p.amount = c.amount;
        p.feature_size = c.feature_size;
        p.world_size = c.world_size;
        const std::vector<float> input = terrain(16, 12);
        const Result r = run(p, input);
        EXPECT_EQ(r.status, ORVO_STATUS_FAILURE);
        EXPECT_EQ(recorded(), std::vector<std::string>{});
        EXPECT_EQ(r.heights, input);
    }
}

// A device whose queries fail: the probe's type query and the budget's name query are errors
// like any other, reported to the caller with placeholders for the texts that cannot be had.
// Orvo.oneAPI's discrete test asks no name, so there the run does not meet the failing query.
TEST(ThermalExportDevice, FailingDeviceQueriesAreReportedWithTheirMessage) {
    namespace control = hostsycl::control;
    struct Case {
        const char* query;
        std::string message;
    };
    const Case cases[] = {
        {"device_type", "error Runtime error on device NVIDIA GeForce RTX 3080 (CUDA): query refused"},
#if !ORVO_ONEAPI
        {"name", "error Runtime error on device Unknown (CUDA): query refused"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        control::set_devices({control::host_device_config(), control::cuda_gpu_config()});
        const sycl::device device = sycl::device::get_devices(sycl::info::device_type::gpu).at(0);
        sycl::queue q(device, sycl::property_list{sycl::property::queue::in_order{}});
        control::set_query_fault(1, {control::fault_kind::sycl_error, "query refused"}, c.query);
        recorded().clear();
        const ThermalParameters p = pyramid_parameters(16, 12);
        std::vector<float> h = terrain(16, 12), l(h.size()), w(h.size());
        const HostCallbacks callbacks = thermal_test::recording_callbacks();
        EXPECT_EQ(library().call(&q, h.data(), l.data(), w.data(), nullptr, nullptr, &p, &callbacks),
                  ORVO_STATUS_FAILURE);
        EXPECT_EQ(recorded(), std::vector<std::string>{c.message});
        control::reset();
    }
}

// 4096 x 4096 needs 1,140,850,688 bytes (+ 256 MiB margin): more than a 1 GiB device holds. A
// negative amount runs no iteration, so even a grid whose cells times the raw negative count
// leave 64 bits is only too large, not unbounded.
TEST(ThermalExportDevice, RefusesAnEstimateTheDeviceCannotHold) {
    auto gpu = hostsycl::control::cuda_gpu_config();
    gpu.global_mem_size = 1ull << 30;
    hostsycl::control::set_devices({hostsycl::control::host_device_config(), gpu});
    const sycl::device device = sycl::device::get_devices(sycl::info::device_type::gpu).at(0);
    sycl::queue q(device, sycl::property_list{sycl::property::queue::in_order{}});
    struct Case {
        int side;
        float amount;
    };
    for (const Case c : {Case{4096, 0.02f}, Case{1 << 17, -8.0e5f}}) {
        SCOPED_TRACE(c.side);
        recorded().clear();
        ThermalParameters p = pyramid_parameters(c.side, c.side);
        p.amount = c.amount;
        std::vector<float> dummy(1);
        const HostCallbacks callbacks = thermal_test::recording_callbacks();
        EXPECT_EQ(library().call(&q, dummy.data(), dummy.data(), dummy.data(), nullptr, nullptr, &p, &callbacks),
                  ORVO_STATUS_INSUFFICIENT_MEMORY);
        EXPECT_TRUE(recorded().empty());
    }
    hostsycl::control::reset();
}

// A device with memory of its own: the buffers copy the host grids in and write them back at
// the end (41 base iterations: the final state is not in the host-bound buffers by itself).
TEST(ThermalExportDevice, GraphicsProcessorGivesTheSameResultAsTheHostProcessor) {
    hostsycl::control::set_devices({hostsycl::control::host_device_config(), hostsycl::control::cuda_gpu_config()});
    const sycl::device device = sycl::device::get_devices(sycl::info::device_type::gpu).at(0);
    sycl::queue q(device, sycl::property_list{sycl::property::queue::in_order{}});
    ThermalParameters p = pyramid_parameters();
    // Graphics processors run the kernels with one work item per cell, the host processor one per
    // row: both must give the plain loops' bits, masks included.
    p.use_loss_mask = 1;
    p.use_weathering_mask = 1;
    std::vector<float> lmask = ramp(67, 45, 1.0f);
    std::vector<float> wmask = ramp(67, 45, 0.5f);
    std::vector<float> h = terrain(67, 45), l(h.size()), w(h.size());
    EXPECT_EQ(library().call(&q, h.data(), l.data(), w.data(), wmask.data(), lmask.data(), &p, nullptr),
              ORVO_STATUS_OK);
    const Result ref = reference(p, terrain(67, 45), wmask.data(), lmask.data());
    EXPECT_EQ(h, ref.heights);
    EXPECT_EQ(l, ref.loose);
    EXPECT_EQ(w, ref.weathered);
    EXPECT_EQ(lmask, ramp(67, 45, 1.0f));
    hostsycl::control::reset();
}

}  // namespace
