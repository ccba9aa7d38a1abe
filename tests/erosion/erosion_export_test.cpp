// ParallelErosionSimulation through the real shared library, as a host calls it.
#include "erosion_record.hpp"
#include "host_library.hpp"
#include "queue_test.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include <gtest/gtest.h>
#include <omp.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using test_host::recorded;
namespace control = hostsycl::control;

using Simulate = decltype(&::ParallelErosionSimulation);

// Built once, on first use, from the export's name and shared by every test in this file; each
// test calls the simulation through it.
const test_host::OperationExports<Simulate>& library() {
    static const test_host::OperationExports<Simulate> loaded("ParallelErosionSimulation");
    return loaded;
}

// A fill value for outputs and the layer. Vector equality uses ==, under which NaN never equals
// anything, so a NaN that survives into a compared output fails the test.
const float nan = std::numeric_limits<float>::quiet_NaN();

// A deterministic height field stored row by row at y * width + x, so a test can build the same
// input again to compare with. Hills of about ±20 come from the sine-cosine product, plus a ripple
// of 0.3 * ((7x + 13y) mod 5); for x = 1, y = 0 that is 20 * sin(0.11) + 0.6, about 2.80.
std::vector<float> terrain(int width, int height) {
    std::vector<float> h(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            h[static_cast<std::size_t>(y) * width + x] =
                20.0f * std::sin(0.11f * x) * std::cos(0.07f * y) + 0.3f * static_cast<float>((x * 7 + y * 13) % 5);
    return h;
}

// The tests' record (erosion_record.hpp) with the seed 12345.
ParallelErosionParameters parameters(int width, int height, float feature_length, float iterations) {
    // A fixed seed keeps every run of a given grid repeatable, which the bit-for-bit comparisons
    // between runs rely on.
    return erosion_test::erosion_record(width, height, feature_length, iterations, 12345u);
}

// One call's status and its four grids; each output holds as many cells as the heights passed in.
struct Result {
    ExportStatus status;
    std::vector<float> heights, flow, deposition, erosion;
};

// The queue's asynchronous errors go to the record of its creation: the recording one.
class ErosionExport : public test_host::QueueTest {
protected:
    // Calls the export in the argument order it takes: queue, heights, layer, flow, deposition, a
    // reserved pointer left null, erosion, parameters, callbacks. The heights are moved in and
    // come back overwritten in place. The outputs start filled with `fill`, so a test can show
    // that the export replaces them. Passing with_callbacks false sends a null callbacks record.
    Result run(const ParallelErosionParameters& p, std::vector<float> heights, float* layer = nullptr,
               float fill = 0.0f, bool with_callbacks = true) {
        const std::size_t n = heights.size();
        Result r{0, std::move(heights), std::vector<float>(n, fill), std::vector<float>(n, fill),
                 std::vector<float>(n, fill)};
        r.status = library().call(queue, r.heights.data(), layer, r.flow.data(), r.deposition.data(), nullptr,
                                      r.erosion.data(), &p, with_callbacks ? &callbacks : nullptr);
        return r;
    }
};

// The events every successful run is expected to record around its inner reports: an info event,
// the same amount reserved and later released, and a first progress report at 0.
std::vector<std::string> frame_events(std::vector<std::string> inner) {
    std::vector<std::string> events{"info 1", "reserved 67108864", "progress 0"};
    events.insert(events.end(), inner.begin(), inner.end());
    events.emplace_back("released 67108864");
    return events;
}

// The base alone with 100 iterations: "1" first, then the frame's announcements around a report
// at every 5 % with its cancel poll.
TEST_F(ErosionExport, CallbackOrder) {
    const Result r = run(parameters(32, 32, 4.0f, 100.0f), terrain(32, 32));
    ASSERT_EQ(r.status, ORVO_STATUS_OK);
    std::vector<std::string> inner;
    // Twenty reports, at 5, 10, ... 100, each followed by one cancel poll; with the frame that
    // makes 3 + 40 + 1 = 44 expected events.
    for (int percent = 5; percent <= 100; percent += 5) {
        inner.push_back("progress " + std::to_string(percent));
        inner.emplace_back("cancel?");
    }
    EXPECT_EQ(recorded(), frame_events(inner));
}

TEST_F(ErosionExport, RefusalsSendOnlyTheOne) {
    const ParallelErosionParameters p = parameters(4, 4, 4.0f, 1.0f);
    std::vector<float> h(16, 1.0f), f(16), d(16), e(16);
    ParallelErosionParameters no_width = p, no_height = p;
    no_width.width = 0;
    no_height.height = -3;
    // Iterations the export must refuse: infinite, not a number, far too large, and 3e9, which
    // lies above 2147483647, the largest 32-bit signed integer.
    ParallelErosionParameters endless = p, not_a_number = p, huge = p, past_32_bits = p;
    endless.iterations = std::numeric_limits<float>::infinity();
    not_a_number.iterations = std::numeric_limits<float>::quiet_NaN();
    huge.iterations = 1e30f;
    past_32_bits.iterations = 3e9f;
    struct Case {
        const char* what;
        QueueHandle q;
        float *h, *f, *d, *e;
        const ParallelErosionParameters* p;
    };
    const Case cases[] = {
        {"queue", nullptr, h.data(), f.data(), d.data(), e.data(), &p},
        {"heights", queue, nullptr, f.data(), d.data(), e.data(), &p},
        {"flow", queue, h.data(), nullptr, d.data(), e.data(), &p},
        {"deposition", queue, h.data(), f.data(), nullptr, e.data(), &p},
        {"erosion", queue, h.data(), f.data(), d.data(), nullptr, &p},
        {"parameters", queue, h.data(), f.data(), d.data(), e.data(), nullptr},
        {"width 0", queue, h.data(), f.data(), d.data(), e.data(), &no_width},
        {"height -3", queue, h.data(), f.data(), d.data(), e.data(), &no_height},
        {"iterations inf", queue, h.data(), f.data(), d.data(), e.data(), &endless},
        {"iterations NaN", queue, h.data(), f.data(), d.data(), e.data(), &not_a_number},
        {"iterations 1e30", queue, h.data(), f.data(), d.data(), e.data(), &huge},
        {"iterations 3e9", queue, h.data(), f.data(), d.data(), e.data(), &past_32_bits},
    };
    // The record is cleared before each call, so only that call's events are compared;
    // SCOPED_TRACE names the failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorded().clear();
        EXPECT_EQ(library().call(c.q, c.h, nullptr, c.f, c.d, nullptr, c.e, c.p, &callbacks),
                  ORVO_STATUS_FAILURE);
        // A refusal records the info event only: no reserve, progress or release follows it.
        EXPECT_EQ(recorded(), std::vector<std::string>{"info 1"});
    }
    // With every argument null, the callbacks included, the call still has to return a failure.
    EXPECT_EQ(library().call(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              ORVO_STATUS_FAILURE)
        << "no callbacks record: nothing to tell";
}

// Whatever the host leaves in the outputs is overwritten; the layer is never written and the
// reserved argument never read; a missing callbacks record works.
TEST_F(ErosionExport, OutputsLayerAndReserved) {
    const ParallelErosionParameters p = parameters(40, 24, 16.0f, 2.0f);
    const Result zeros = run(p, terrain(40, 24));
    ASSERT_EQ(zeros.status, ORVO_STATUS_OK);
    // NaN, a huge value and a negative value are tried as leftovers, run without callbacks; any of
    // them leaking into a result would break the equality.
    for (float fill : {nan, 1e30f, -7.0f}) {
        SCOPED_TRACE(fill);
        const Result other = run(p, terrain(40, 24), nullptr, fill, false);
        ASSERT_EQ(other.status, ORVO_STATUS_OK);
        EXPECT_EQ(other.heights, zeros.heights);
        EXPECT_EQ(other.flow, zeros.flow);
        EXPECT_EQ(other.deposition, zeros.deposition);
        EXPECT_EQ(other.erosion, zeros.erosion);
    }
    std::vector<float> layer(40 * 24, 0.5f);
    // One NaN in the layer, so the layer check has to compare bit patterns: == would report NaN
    // unequal to itself.
    layer[7] = nan;
    const std::vector<float> layer_in = layer;
    std::vector<float> h = terrain(40, 24), f(h.size()), d(h.size()), e(h.size());
    // The reserved argument gets a non-null address that points at no object, while the layer is
    // passed and must not change.
    EXPECT_EQ(library().call(queue, h.data(), layer.data(), f.data(), d.data(), reinterpret_cast<void*>(0x10),
                                 e.data(), &p, nullptr),
              ORVO_STATUS_OK);
    // Compared as raw bits, so the NaN at index 7 must come back with the very same pattern.
    for (std::size_t i = 0; i < layer.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(layer[i]), std::bit_cast<std::uint32_t>(layer_in[i])) << i;

    // The base alone and no iterations: the heights come back as they were, the outputs 0.
    const Result single = run(parameters(40, 24, 4.0f, 0.0f), terrain(40, 24), nullptr, nan);
    EXPECT_EQ(single.heights, terrain(40, 24));
    EXPECT_EQ(single.flow, std::vector<float>(single.flow.size(), 0.0f));
    EXPECT_EQ(single.deposition, std::vector<float>(single.flow.size(), 0.0f));
    EXPECT_EQ(single.erosion, std::vector<float>(single.flow.size(), 0.0f));
}

// Four levels (256, 128, 64 and 32 cells square), ten iterations each, 870400 cells in all:
// the first report (at 43520) falls on the 64-wide level, the second on the 128-wide level just
// above the base.
TEST_F(ErosionExport, CancelledRuns) {
    // Levels are eroded coarsest first. The cell-iterations are 32² * 10 = 10240, 64² * 10 =
    // 40960, 128² * 10 = 163840 and 256² * 10 = 655360, 870400 in all. The 5 % mark, 43520, is
    // passed within the 64 level, whose level ends at 10240 + 40960 = 51200. The 10 % mark, 87040,
    // is passed within the 128 level, which ends at 215040.
    const ParallelErosionParameters p = parameters(256, 256, 32.0f, 10.0f);
    const std::vector<float> input = terrain(256, 256);
    const Result uncancelled = run(p, input);
    ASSERT_EQ(uncancelled.status, ORVO_STATUS_OK);
    ParallelErosionParameters idle = p;
    idle.iterations = 0.0f;
    // The same parameters with no iterations give the heights rebuilt from the pyramid without
    // erosion, a baseline for the second case.
    const Result collapsed = run(idle, input);  // rebuilt without erosion

    {
        SCOPED_TRACE("cancel on a level two above the base: the base stays as built");
        // The first cancel poll answers yes. The six events are info, reserve, progress 0,
        // progress 5, the poll and the release.
        test_host::cancel_at_call(1);
        recorded().clear();
        const Result r = run(p, input, nullptr, nan);
        EXPECT_EQ(r.status, ORVO_STATUS_CANCELLED);
        EXPECT_EQ(recorded().size(), 6u) << "one report, then nothing but the release";
        // The outputs were filled with NaN, so zeros here show they were cleared even though the
        // run stopped.
        EXPECT_EQ(r.heights, input);
        EXPECT_EQ(r.flow, std::vector<float>(input.size(), 0.0f));
        EXPECT_EQ(r.deposition, std::vector<float>(input.size(), 0.0f));
        EXPECT_EQ(r.erosion, std::vector<float>(input.size(), 0.0f));
    }
    {
        SCOPED_TRACE("cancel on the level above the base: its rebuild reaches the base");
        // The second poll answers yes; in this case the record is neither cleared nor checked.
        test_host::cancel_at_call(2);
        const Result r = run(p, input, nullptr, nan);
        EXPECT_EQ(r.status, ORVO_STATUS_CANCELLED);
        // Differing from both the no-erosion rebuild and the input shows that the partly eroded
        // coarse levels were rebuilt into the base.
        EXPECT_NE(r.heights, collapsed.heights) << "the eroded coarse levels reach the base";
        EXPECT_EQ(r.flow, std::vector<float>(input.size(), 0.0f));
        EXPECT_NE(r.heights, input) << "rebuilt, not as passed in";
    }
}

// A grid far shorter than wide asks for ten levels and gets four; the rebuild stays inside
// every grid.
TEST_F(ErosionExport, ShortWideGrid) {
    // Width 4096 and height 8 at feature length 1228.8 ask for more levels than eight rows can
    // halve into; every height must still come out finite.
    const ParallelErosionParameters p = parameters(4096, 8, 1228.8f, 1.0f);
    const Result r = run(p, terrain(4096, 8));
    ASSERT_EQ(r.status, ORVO_STATUS_OK);
    for (float h : r.heights) ASSERT_TRUE(std::isfinite(h));
}

TEST_F(ErosionExport, SameBitsOnOneAndEightThreads) {
    const ParallelErosionParameters p = parameters(67, 45, 16.0f, 3.0f);
    // omp_set_num_threads sets the thread count that later OpenMP parallel regions started from
    // this thread use by default.
    omp_set_num_threads(1);
    const Result one = run(p, terrain(67, 45));
    omp_set_num_threads(8);
    const Result eight = run(p, terrain(67, 45));
    ASSERT_EQ(one.status, ORVO_STATUS_OK);
    // Vector equality demands identical values in every cell, so the thread count must not change
    // any rounding.
    EXPECT_EQ(one.heights, eight.heights);
    EXPECT_EQ(one.flow, eight.flow);
    EXPECT_EQ(one.deposition, eight.deposition);
    EXPECT_EQ(one.erosion, eight.erosion);
}

// Runs of many kernels that compute nothing (from the first on, or into the rebuilds) do not
// crash the run. Single failing or skipped kernels are the fault suite's.
TEST_F(ErosionExport, SkippedKernelRunsAreHarmless) {
    const ParallelErosionParameters p = parameters(64, 64, 32.0f, 2.0f);
    for (int skipped : {5, 20}) {
        // Makes the next 5 kernels, then the next 20, do nothing; the run only has to return OK,
        // not a correct result.
        control::fail_next_kernels(skipped, control::kernel_fault_kind::skip);
        EXPECT_EQ(run(p, terrain(64, 64)).status, ORVO_STATUS_OK) << skipped;
    }
}

// 8192 x 8192 needs 1,342,177,280 bytes: more than a 1 GiB device holds.
TEST(ErosionExportDevice, SmallDeviceGivesTwoAfterTheOne) {
    // 8192 * 8192 = 67108864 cells; at 20 bytes a cell that is 1342177280 bytes, against the
    // 1073741824 the device is given.
    auto gpu = control::cuda_gpu_config();
    gpu.global_mem_size = 1ull << 30;
    control::set_devices({control::host_device_config(), gpu});
    const sycl::device device = sycl::device::get_devices(sycl::info::device_type::gpu).at(0);
    sycl::queue q(device, sycl::property_list{sycl::property::queue::in_order{}});
    recorded().clear();
    const ParallelErosionParameters p = parameters(8192, 8192, 4.0f, 1.0f);
    // One-element arrays: the memory check is expected to refuse before any of the 8192 x 8192
    // cells would be touched.
    std::vector<float> dummy(1);
    // This test has no fixture, so it makes its own recording callbacks.
    const HostCallbacks callbacks = test_host::recording_callbacks();
    EXPECT_EQ(library().call(&q, dummy.data(), nullptr, dummy.data(), dummy.data(), nullptr, dummy.data(), &p,
                                 &callbacks),
              ORVO_STATUS_INSUFFICIENT_MEMORY);
    EXPECT_EQ(recorded(), std::vector<std::string>{"info 1"});
    control::reset();
}

// A device with memory of its own: the results travel back to the host arrays.
TEST(ErosionExportDevice, GraphicsProcessorGivesTheSameResultAsTheHostProcessor) {
    const ParallelErosionParameters p = parameters(67, 45, 16.0f, 2.0f);
    // All outputs start as NaN and the second set of arrays is an exact copy of the first, so both
    // runs begin from the same bits.
    std::vector<float> h = terrain(67, 45), f(h.size(), nan), d(h.size(), nan), e(h.size(), nan);
    std::vector<float> h2 = h, f2 = f, d2 = d, e2 = e;
    {
        // A default queue, kept in its own block so that it is gone before the device list
        // changes.
        sycl::queue cpu(sycl::property_list{sycl::property::queue::in_order{}});
        ASSERT_EQ(library().call(&cpu, h.data(), nullptr, f.data(), d.data(), nullptr, e.data(), &p, nullptr),
                  ORVO_STATUS_OK);
    }
    control::set_devices({control::host_device_config(), control::cuda_gpu_config()});
    const sycl::device device = sycl::device::get_devices(sycl::info::device_type::gpu).at(0);
    sycl::queue q(device, sycl::property_list{sycl::property::queue::in_order{}});
    ASSERT_EQ(library().call(&q, h2.data(), nullptr, f2.data(), d2.data(), nullptr, e2.data(), &p, nullptr),
              ORVO_STATUS_OK);
    // Equal values on both devices show that the results copied back from device memory match the
    // host run.
    EXPECT_EQ(h2, h);
    EXPECT_EQ(f2, f);
    EXPECT_EQ(d2, d);
    EXPECT_EQ(e2, e);
    control::reset();
}

// Every term of the erosion in use: cut, fills, shaping.
ParallelErosionParameters eroding(int width, int height) {
    // Every cut, fill and shaping term gets a nonzero value, so each of them takes part in the
    // run.
    ParallelErosionParameters p = parameters(width, height, 16.0f, 3.0f);
    p.height_scale = 0.5f;
    p.cut_strength = 0.3f;
    p.shaping_strength = 0.2f;
    p.shaping_balance = 0.6f;
    p.level_offset = 1.0f;
    p.deposit_slope_factor = 1.5f;
    p.deposit_angle = 20.0f;
    p.gentle_fill = 0.3f;
    p.gentle_angle = 8.0f;
    p.slope_fill = 0.4f;
    p.slope_angle = 30.0f;
    p.cut_blend = 0.4f;
    return p;
}

// With and without a layer: flow in 0 ... 1, deposition never negative, everything finite, and
// the same bits between runs, on 1 and 8 threads.
TEST_F(ErosionExport, ErodingRunsAreSoundAndRepeatable) {
    const int w = 96, h = 80;
    const ParallelErosionParameters p = eroding(w, h);
    std::vector<float> layer(static_cast<std::size_t>(w) * h);
    // Every seventh cell of the layer is NaN; the rest cycle through 0, 0.3, 0.6, 0.9 and 1.2.
    for (std::size_t i = 0; i < layer.size(); ++i) layer[i] = (i % 7 == 0) ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(i % 5) * 0.3f;
    for (float* l : {static_cast<float*>(nullptr), layer.data()}) {
        SCOPED_TRACE(l == nullptr ? "no layer" : "layer");
        omp_set_num_threads(1);
        const Result one = run(p, terrain(w, h), l);
        omp_set_num_threads(8);
        const Result eight = run(p, terrain(w, h), l);
        const Result again = run(p, terrain(w, h), l);
        ASSERT_EQ(one.status, ORVO_STATUS_OK);
        // The heights must differ from the input, which shows the erosion really ran.
        EXPECT_NE(one.heights, terrain(w, h));
        for (std::size_t i = 0; i < one.heights.size(); ++i) {
            ASSERT_TRUE(std::isfinite(one.heights[i]) && std::isfinite(one.erosion[i])) << i;
            ASSERT_TRUE(one.flow[i] >= 0.0f && one.flow[i] <= 1.0f) << i;
            ASSERT_GE(one.deposition[i], 0.0f) << i;
        }
        // The eight-thread run and a repeat on eight threads must both match the one-thread run
        // exactly.
        for (const Result* other : {&eight, &again}) {
            EXPECT_EQ(other->heights, one.heights);
            EXPECT_EQ(other->flow, one.flow);
            EXPECT_EQ(other->deposition, one.deposition);
            EXPECT_EQ(other->erosion, one.erosion);
        }
    }
}

// A layer of zeros spawns nothing: only shaping changes the terrain, and no trail is counted.
TEST_F(ErosionExport, LayerOfZerosSpawnsNothing) {
    ParallelErosionParameters p = eroding(64, 64);
    // With shaping off and nothing spawned from a zero layer, no trail or deposit can be counted
    // anywhere.
    p.shaping_strength = 0.0f;
    std::vector<float> zeros(64 * 64, 0.0f);
    const Result r = run(p, terrain(64, 64), zeros.data());
    ASSERT_EQ(r.status, ORVO_STATUS_OK);
    EXPECT_EQ(r.flow, std::vector<float>(zeros.size(), 0.0f));
    EXPECT_EQ(r.deposition, std::vector<float>(zeros.size(), 0.0f));
}

}  // namespace
