// FlowSimulation and ColorTransportSimulation through the real shared library, as a host
// calls them.
#include "host_library.hpp"
#include "pit_grids.hpp"
#include "queue_test.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using test_host::recorded;
using Strings = std::vector<std::string>;

// The host's grids of one call; the colour grids serve colour transport, flow_map flow.
struct HostGrids {
    // Every grid holds rows x cols cells; the heights come from rough_terrain and fix the size of
    // all the others.
    std::vector<float> heights, color0, color1, color2, flow_map, seed_mask, length_mask;

    // Takes rows and then columns, so callers pass the height before the width.
    HostGrids(int rows, int cols) {
        heights = pit_test::rough_terrain(rows, cols);
        const std::size_t n = heights.size();
        color0.assign(n, 0.25f);
        color1.assign(n, 0.5f);
        color2.assign(n, 0.75f);
        flow_map.assign(n, 0.0f);
        seed_mask.resize(n);
        length_mask.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The seed mask cycles through 0, 1/6 and up to 1 every seven cells, and the length
            // mask through 0 to 2 in steps of 0.5 every five cells. Both masks therefore hold zero
            // cells and values in between, and the seed mask also holds cells of exactly 1.
            seed_mask[i] = static_cast<float>(i % 7) / 6.0f;
            length_mask[i] = static_cast<float>(i % 5) * 0.5f;
        }
        // The middle cell's seed-mask value is NaN, so every call that passes masks meets one NaN
        // cell.
        seed_mask[n / 2] = std::numeric_limits<float>::quiet_NaN();
    }
};

// One of the two exports, called with the grids a HostGrids holds (masks optional).
struct Operation {
    const char* name;
    // Bytes of working memory per cell, which the tests use to compute the budget an export should
    // announce.
    std::int64_t bytes_per_cell;
    // Looks up the export, builds its parameters from the width and height, and passes the host
    // grids; masks set to false passes null mask pointers.
    std::function<ExportStatus(QueueHandle, int width, int height, HostGrids&, bool masks, const HostCallbacks*)>
        call;
};

// Fixed settings with seed 7; only the size varies between calls.
ColorTransportParameters color_parameters(int width, int height) {
    ColorTransportParameters p{};
    p.width = width;
    p.height = height;
    p.trace_length = 0.5f;
    p.color_inertia = 0.5f;
    p.blend = 0.5f;
    p.raise = 1.0f;
    p.carry_length = 0.5f;
    p.seed = 7;
    return p;
}

FlowParameters flow_parameters(int width, int height) {
    FlowParameters p{};
    p.width = width;
    p.height = height;
    p.trace_length = 0.5f;
    p.raise = 1.0f;
    p.seed = 7;
    return p;
}

const Operation color_transport{
    "ColorTransportSimulation", 64,
    [](QueueHandle q, int width, int height, HostGrids& g, bool masks, const HostCallbacks* callbacks) {
        // Resolved from the shared library once, on the first call, and reused by later calls.
        static const auto fn = test_host::library_export<decltype(&::ColorTransportSimulation)>(
            "ColorTransportSimulation");
        const ColorTransportParameters p = color_parameters(width, height);
        return fn(q, g.heights.data(), g.color0.data(), g.color1.data(), g.color2.data(),
                  masks ? g.seed_mask.data() : nullptr, masks ? g.length_mask.data() : nullptr, &p, callbacks);
    }};

// Flow takes only a seed mask; the length mask is never passed to it.
const Operation flow{"FlowSimulation", 28,
                     [](QueueHandle q, int width, int height, HostGrids& g, bool masks, const HostCallbacks* callbacks) {
                         static const auto fn =
                             test_host::library_export<decltype(&::FlowSimulation)>("FlowSimulation");
                         const FlowParameters p = flow_parameters(width, height);
                         return fn(q, g.heights.data(), g.flow_map.data(), masks ? g.seed_mask.data() : nullptr, &p,
                                   callbacks);
                     }};

const Operation* const operations[] = {&color_transport, &flow};

// Asynchronous errors go to the record given at queue creation.
class TransportExport : public test_host::QueueTest {};

// The expected first two records and the last one: the budget reserved, progress 0, and the same
// budget released.
Strings announced(std::int64_t budget) {
    return {"reserved " + std::to_string(budget), "progress 0", "released " + std::to_string(budget)};
}

// The budget is the estimate (bytes per cell x cells) or 64 MiB, whichever is larger.
TEST_F(TransportExport, AnnouncesTheBudgetAroundTheWork) {
    struct Case {
        const Operation* op;
        int width, height;
    };
    const Case cases[] = {
        {&color_transport, 64, 64},   {&color_transport, 1024, 1040},  // 68,157,440 bytes
        {&flow, 64, 64},              {&flow, 64, 37456},  // 67,121,152 bytes, in short paths
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op->name) + " " + std::to_string(c.width) + " x " + std::to_string(c.height));
        recorded().clear();
        // The product is 64-bit because bytes_per_cell is. 1024 x 1040 x 64 = 68,157,440 and 64 x
        // 37456 x 28 = 67,121,152 are both above 64 MiB = 67,108,864. 64 x 64 x 64 = 262,144 and
        // 64 x 64 x 28 = 114,688 announce the floor instead.
        const std::int64_t estimate = c.op->bytes_per_cell * c.width * c.height;
        HostGrids grids(c.height, c.width);
        // Above the floor only the announced figure matters: a seed mask of zeros (no paths to
        // trace) keeps those cases quick.
        const bool large = estimate > 0x4000000;
        // Only the large cases pass masks at all; the small ones pass null masks.
        if (large) std::fill(grids.seed_mask.begin(), grids.seed_mask.end(), 0.0f);
        ASSERT_EQ(c.op->call(queue, c.width, c.height, grids, large, &callbacks), ORVO_STATUS_OK);
        // Both report their batches in between.
        const Strings expected = announced(std::max<std::int64_t>(estimate, 0x4000000));
        // The batch reports vary in number, so only the first two records and the last are
        // compared.
        ASSERT_GE(recorded().size(), 3u);
        EXPECT_EQ(recorded()[0], expected[0]);
        EXPECT_EQ(recorded()[1], expected[1]);
        EXPECT_EQ(recorded().back(), expected[2]);
    }
}

TEST_F(TransportExport, RefusesBadArgumentsWithoutAnyCallback) {
    // One float serves as every grid; it must still be 1 after each refused call, which shows that
    // nothing was written.
    std::vector<float> cell(1, 1.0f);
    float* const a = cell.data();
    const HostCallbacks* cb = &callbacks;
    // Setting record to false passes a null parameter pointer; the masks are always null here.
    const auto colour = [&](QueueHandle q, float* h, float* c0, float* c1, float* c2, int width, int height,
                            bool record = true, float trace_length = 0.5f) {
        static const auto fn = test_host::library_export<decltype(&::ColorTransportSimulation)>(
            "ColorTransportSimulation");
        ColorTransportParameters p = color_parameters(width, height);
        p.trace_length = trace_length;
        return fn(q, h, c0, c1, c2, nullptr, nullptr, record ? &p : nullptr, cb);
    };
    const auto flow_call = [&](QueueHandle q, float* h, float* map, int width, int height, bool record = true,
                               float trace_length = 0.5f) {
        static const auto fn = test_host::library_export<decltype(&::FlowSimulation)>("FlowSimulation");
        FlowParameters p = flow_parameters(width, height);
        p.trace_length = trace_length;
        return fn(q, h, map, nullptr, record ? &p : nullptr, cb);
    };
    struct Case {
        const char* what;
        std::function<ExportStatus()> call;
    };
    // 65536 x 32768 is exactly 2^31 cells, and 46341 x 46341 = 2,147,488,281 is just above it;
    // both are refused, as is flow's 32768 x 65536. In float, 2147483648 - 2 rounds to 2147483648,
    // so the "2^31 steps" case passes exactly 2^31.
    const Case cases[] = {
        {"colour: queue", [&] { return colour(nullptr, a, a, a, a, 1, 1); }},
        {"colour: record", [&] { return colour(queue, a, a, a, a, 1, 1, false); }},
        {"colour: heights", [&] { return colour(queue, nullptr, a, a, a, 1, 1); }},
        {"colour: color0", [&] { return colour(queue, a, nullptr, a, a, 1, 1); }},
        {"colour: color1", [&] { return colour(queue, a, a, nullptr, a, 1, 1); }},
        {"colour: color2", [&] { return colour(queue, a, a, a, nullptr, 1, 1); }},
        {"colour: zero width", [&] { return colour(queue, a, a, a, a, 0, 1); }},
        {"colour: negative height", [&] { return colour(queue, a, a, a, a, 1, -1); }},
        {"colour: 2^31 cells", [&] { return colour(queue, a, a, a, a, 65536, 32768); }},
        {"colour: more than 2^31 cells", [&] { return colour(queue, a, a, a, a, 46341, 46341); }},
        {"colour: endless paths", [&] { return colour(queue, a, a, a, a, 1, 1, true, std::numeric_limits<float>::infinity()); }},
        {"colour: NaN path length", [&] { return colour(queue, a, a, a, a, 1, 1, true, std::numeric_limits<float>::quiet_NaN()); }},
        {"colour: steps past 32 bits", [&] { return colour(queue, a, a, a, a, 1, 1, true, 3e9f); }},
        {"flow: queue", [&] { return flow_call(nullptr, a, a, 1, 1); }},
        {"flow: record", [&] { return flow_call(queue, a, a, 1, 1, false); }},
        {"flow: heights", [&] { return flow_call(queue, nullptr, a, 1, 1); }},
        {"flow: flow_map", [&] { return flow_call(queue, a, nullptr, 1, 1); }},
        {"flow: negative width", [&] { return flow_call(queue, a, a, -5, 1); }},
        {"flow: zero height", [&] { return flow_call(queue, a, a, 1, 0); }},
        {"flow: 2^31 cells", [&] { return flow_call(queue, a, a, 32768, 65536); }},
        {"flow: endless paths", [&] { return flow_call(queue, a, a, 1, 1, true, std::numeric_limits<float>::infinity()); }},
        {"flow: NaN path length", [&] { return flow_call(queue, a, a, 1, 1, true, std::numeric_limits<float>::quiet_NaN()); }},
        {"flow: 2^31 steps", [&] { return flow_call(queue, a, a, 1, 1, true, 2147483648.0f - 2.0f); }},
        {"flow: steps past 32 bits", [&] { return flow_call(queue, a, a, 3, 1, true, 2e9f); }},
    };
    // Each case must fail, record no callback and leave the cell alone, so the refusal comes
    // before any announcement or write.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorded().clear();
        EXPECT_EQ(c.call(), ORVO_STATUS_FAILURE);
        EXPECT_TRUE(recorded().empty());
        EXPECT_EQ(cell[0], 1.0f);
    }
}

// The host's heights and masks come back bit for bit although the working copy is filled, on
// the host processor and on a device that copies the grids in and back; odd and short wide
// grids alike.
TEST_F(TransportExport, HostHeightsAndMasksComeBackUnchanged) {
    // Registers the host device and a CUDA GPU configuration as the available devices; gpu is an
    // in-order queue on the first GPU device.
    hostsycl::control::set_devices({hostsycl::control::host_device_config(), hostsycl::control::cuda_gpu_config()});
    sycl::queue gpu(sycl::device::get_devices(sycl::info::device_type::gpu).at(0), sycl::property::queue::in_order{});
    struct Size {
        int width, height;
    };
    for (const Operation* op : operations)
        for (QueueHandle q : {queue, static_cast<QueueHandle>(&gpu)})
            for (const Size s : {Size{1031, 41}, Size{4096, 5}, Size{1, 1}}) {
                SCOPED_TRACE(std::string(op->name) + (q == queue ? " cpu " : " gpu ") + std::to_string(s.width) +
                             " x " + std::to_string(s.height));
                HostGrids grids(s.height, s.width);
                // A copy of every grid, taken before the call for the bitwise comparison
                // afterwards.
                const HostGrids before = grids;
                // Masks are on and there are no callbacks; both exports must still succeed.
                ASSERT_EQ(op->call(q, s.width, s.height, grids, true, nullptr), ORVO_STATUS_OK);
                for (std::size_t i = 0; i < grids.heights.size(); ++i) {
                    // Bits are compared rather than values, since the NaN mask cell never compares
                    // equal to itself.
                    ASSERT_EQ(float_bits(grids.heights[i]), float_bits(before.heights[i])) << i;
                    ASSERT_EQ(float_bits(grids.seed_mask[i]), float_bits(before.seed_mask[i])) << i;
                    // Only colour transport receives the length mask.
                    if (op == &color_transport) {
                        ASSERT_EQ(float_bits(grids.length_mask[i]), float_bits(before.length_mask[i])) << i;
                    }
                }
            }
}

TEST_F(TransportExport, DeviceTooSmallGivesTwoWithoutAnyCallback) {
    auto small = hostsycl::control::cuda_gpu_config();
    // 1 << 30 is 1 GiB. The colour estimate 64 x 4096^2 equals it exactly, so only the probe
    // pushes it over, while 28 x 8192^2 = 1,879,048,192 exceeds it alone.
    small.global_mem_size = 1ull << 30;
    hostsycl::control::set_devices({hostsycl::control::host_device_config(), small});
    sycl::queue gpu(sycl::device::get_devices(sycl::info::device_type::gpu).at(0), sycl::property::queue::in_order{});
    std::vector<float> cell(1);
    // 64 x 4096^2 and 28 x 8192^2 bytes, each with the probe's 256 MiB, exceed 1 GiB.
    static const auto colour = test_host::library_export<decltype(&::ColorTransportSimulation)>(
        "ColorTransportSimulation");
    static const auto flow_fn = test_host::library_export<decltype(&::FlowSimulation)>("FlowSimulation");
    const ColorTransportParameters cp = color_parameters(4096, 4096);
    const FlowParameters fp = flow_parameters(8192, 8192);
    float* a = cell.data();
    // The export reports insufficient memory, a status distinct from the failure returned for bad
    // arguments.
    EXPECT_EQ(colour(&gpu, a, a, a, a, nullptr, nullptr, &cp, &callbacks), ORVO_STATUS_INSUFFICIENT_MEMORY);
    EXPECT_EQ(flow_fn(&gpu, a, a, nullptr, &fp, &callbacks), ORVO_STATUS_INSUFFICIENT_MEMORY);
    // No budget is reserved or released when the device is too small.
    EXPECT_TRUE(recorded().empty());
}

}  // namespace
