// Shade through the real shared library: the frame's announcements and refusals, the arrays it
// must leave alone, and failures inside the pipeline.
#include "float_bits.hpp"
#include "shade_library.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using shade_test::Arrays;
using shade_test::library;
using shade_test::recorded;
using shade_test::sun_and_sky;
using shade_test::terrain;
using Events = std::vector<std::string>;

namespace control = hostsycl::control;
using enum shade_test::Slot;

// Values whose bits a copy through arithmetic would change: NaNs with payloads, -0, subnormals.
std::vector<float> unusual(std::size_t n, std::uint32_t seed) {
    std::vector<float> v;
    const std::uint32_t patterns[] = {0x7fc01234u, 0xffa00001u, 0x80000000u, 0x00000001u, 0x3f800000u, 0xc2f6e979u};
    for (std::size_t i = 0; i < n; ++i)
        v.push_back(std::bit_cast<float>(patterns[(i + seed) % 6] + static_cast<std::uint32_t>(i % 3)));
    return v;
}

sycl::device simulated_gpu(std::uint64_t memory = 10ull << 30) {
    auto gpu = control::cuda_gpu_config();
    gpu.global_mem_size = memory;
    control::set_devices({control::host_device_config(), gpu});
    return sycl::device::get_devices(sycl::info::device_type::gpu).at(0);
}

class ShadeExport : public shade_test::QueueTest {};

// One progress report (0), never a cancel question; the budget is the estimate of 72 bytes per
// cell on the host processor when above 64 MiB, and always 64 MiB on a discrete graphics processor.
TEST_F(ShadeExport, ReportsOnceAndAnnouncesItsBudget) {
    struct Case {
        const char* name;
        bool gpu;
        int width, height;
        std::size_t budget;
    };
    const Case cases[] = {
        {"small grid, host processor", false, 16, 12, 67108864},
        {"1024 x 1024, host processor", false, 1024, 1024, 75497472},
        {"1024 x 1024, graphics processor", true, 1024, 1024, 67108864},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sycl::queue gpu_queue(c.gpu ? simulated_gpu() : sycl::device(sycl::cpu_selector_v),
                              sycl::property::queue::in_order{});
        const LightingParameters p = sun_and_sky(c.width, c.height);
        Arrays a(terrain(c.width, c.height));
        recorded().clear();
        EXPECT_EQ(a.shade(c.gpu ? &gpu_queue : queue, &p, &callbacks), ORVO_STATUS_OK);
        const std::string budget = std::to_string(c.budget);
        EXPECT_EQ(recorded(), (Events{"reserved " + budget, "progress 0", "released " + budget}));
        control::reset();
    }
}

// A device whose memory cannot hold the estimate (plus the probe's margin) refuses at once.
// 5462 x 5462 x 72 bytes lies just above 2^31: the estimate must not wrap in 32 bits.
TEST_F(ShadeExport, RefusesWhatTheDeviceCannotHoldWithoutAnyCallback) {
    struct Case {
        const char* name;
        std::uint64_t memory;
        int side;
    };
    const Case cases[] = {{"1 GiB, 4096 x 4096", 1ull << 30, 4096}, {"2 GiB, 5462 x 5462", 2ull << 30, 5462}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sycl::queue q(simulated_gpu(c.memory), sycl::property::queue::in_order{});
        const LightingParameters p = sun_and_sky(c.side, c.side);
        Arrays a(std::vector<float>(1));  // never touched
        EXPECT_EQ(a.shade(&q, &p, &callbacks), ORVO_STATUS_INSUFFICIENT_MEMORY);
        EXPECT_TRUE(recorded().empty());
        control::reset();
    }
}

LightingParameters with_flags(std::uint8_t sun, std::uint8_t shadows, std::uint8_t sky, std::uint8_t ao,
                              std::uint8_t keep = 0) {
    LightingParameters p = sun_and_sky(8, 6);
    p.sun_enabled = sun;
    p.shadows_enabled = shadows;
    p.sky_enabled = sky;
    p.ao_enabled = ao;
    p.keep_given_ao = keep;
    return p;
}

// Missing arrays and records the call would need, sizes no grid has and ambient sets the direction counts
// cannot hold: status 3 before anything is announced. An estimate beyond 64 bits: status 2.
TEST_F(ShadeExport, RefusesWhatItCannotRunBeforeAnyCallback) {
    struct Case {
        const char* name;
        LightingParameters p;
        int null_slot;  // -1: none
        ExportStatus status;
    };
    LightingParameters zero_width = with_flags(1, 0, 1, 0), negative_height = zero_width, overflow = zero_width;
    zero_width.width = 0;
    negative_height.height = -3;
    overflow.width = overflow.height = INT_MAX;
    LightingParameters traced_14 = with_flags(0, 0, 1, 1), hybrid_14 = traced_14;
    traced_14.ao_subdivisions = 14;
    hybrid_14.ao_mode = 1;
    hybrid_14.hybrid_ao_subdivisions = 14;
    const Case cases[] = {
        {"heights", with_flags(0, 0, 0, 0), heights_slot, ORVO_STATUS_FAILURE},
        {"red output", with_flags(0, 0, 0, 0), color_r_slot, ORVO_STATUS_FAILURE},
        {"green output", with_flags(0, 0, 0, 0), color_g_slot, ORVO_STATUS_FAILURE},
        {"blue output", with_flags(0, 0, 0, 0), color_b_slot, ORVO_STATUS_FAILURE},
        {"diffuse with the sun", with_flags(1, 0, 0, 0), diffuse_slot, ORVO_STATUS_FAILURE},
        {"visibility with sun and shadows", with_flags(1, 1, 0, 0), sun_visibility_slot, ORVO_STATUS_FAILURE},
        {"occlusion with sky and occlusion", with_flags(0, 0, 1, 1), ambient_occlusion_slot, ORVO_STATUS_FAILURE},
        {"occlusion kept from the host", with_flags(0, 0, 1, 1, 1), ambient_occlusion_slot, ORVO_STATUS_FAILURE},
        {"width 0", zero_width, -1, ORVO_STATUS_FAILURE},
        {"negative height", negative_height, -1, ORVO_STATUS_FAILURE},
        {"estimate beyond 64 bits", overflow, -1, ORVO_STATUS_INSUFFICIENT_MEMORY},
        {"14 ray-traced subdivisions", traced_14, -1, ORVO_STATUS_FAILURE},
        {"14 hybrid subdivisions", hybrid_14, -1, ORVO_STATUS_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrays a(terrain(8, 6));
        if (c.null_slot >= 0) a.missing[c.null_slot] = true;
        EXPECT_EQ(a.shade(queue, &c.p, &callbacks), c.status);
        EXPECT_TRUE(recorded().empty());
    }
    const LightingParameters p = with_flags(0, 0, 0, 0);
    Arrays a(terrain(8, 6));
    float* m[10];
    for (int slot = 0; slot < 10; ++slot) m[slot] = a.pointer(slot);
    EXPECT_EQ(library().call(nullptr, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], &p, &callbacks),
              ORVO_STATUS_FAILURE);
    EXPECT_EQ(library().call(queue, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], nullptr, &callbacks),
              ORVO_STATUS_FAILURE);
    EXPECT_TRUE(recorded().empty());
}

// The nulls the flags allow, a null callbacks record, and subdivision counts of an ambient set
// that is not made (or made from a negative count) run to the end.
TEST_F(ShadeExport, RunsWithTheNullsItsFlagsAllow) {
    struct Case {
        const char* name;
        LightingParameters p;
        std::vector<int> null_slots;
        bool null_callbacks;
    };
    LightingParameters huge_unused = with_flags(1, 0, 1, 1, 1), negative = with_flags(0, 0, 1, 1);
    huge_unused.ao_subdivisions = huge_unused.hybrid_ao_subdivisions = INT_MAX;
    negative.ao_subdivisions = -7;
    LightingParameters sky_off = with_flags(1, 0, 0, 1);
    sky_off.ao_subdivisions = 30;
    const Case cases[] = {
        {"sun off: no diffuse, no visibility", with_flags(0, 1, 1, 0), {diffuse_slot, sun_visibility_slot}, false},
        {"shadows off: no visibility", with_flags(1, 0, 1, 0), {sun_visibility_slot}, false},
        {"sky off: no occlusion", with_flags(1, 0, 0, 1), {ambient_occlusion_slot}, false},
        {"occlusion off: no occlusion", with_flags(1, 0, 1, 0), {ambient_occlusion_slot}, false},
        {"one multiplier missing", with_flags(1, 0, 1, 0), {multiplier_g_slot}, false},
        {"two multipliers missing", with_flags(1, 0, 1, 0), {multiplier_r_slot, multiplier_g_slot}, false},
        {"no callbacks record", with_flags(1, 0, 1, 0), {}, true},
        {"huge subdivisions, occlusion kept", huge_unused, {}, false},
        {"huge subdivisions, sky off", sky_off, {ambient_occlusion_slot}, false},
        {"negative subdivisions", negative, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrays a(terrain(8, 6), std::numeric_limits<float>::quiet_NaN());
        a.ambient_occlusion.assign(48, 0.5f);
        a.multiplier_r.assign(48, 1.0f);
        a.multiplier_g.assign(48, 1.0f);
        a.multiplier_b.assign(48, 1.0f);
        for (int slot : c.null_slots) a.missing[slot] = true;
        recorded().clear();
        EXPECT_EQ(a.shade(queue, &c.p, c.null_callbacks ? nullptr : &callbacks), ORVO_STATUS_OK);
        for (std::size_t i = 0; i < 48; ++i)
            ASSERT_TRUE(std::isfinite(a.color_r[i]) && std::isfinite(a.color_g[i]) && std::isfinite(a.color_b[i])) << i;
        if (c.null_callbacks) {
            EXPECT_TRUE(recorded().empty());
        } else {
            EXPECT_EQ(recorded().size(), 3u);
        }
    }
}

// Arrays no stage writes come back with their bits, on the host processor (which works in the
// host arrays) and on a graphics processor (which copies them in and back); the record is
// left as it was, padding included.
TEST_F(ShadeExport, LeavesUnwrittenArraysAndTheRecordAsTheyWere) {
    for (bool gpu : {false, true}) {
        SCOPED_TRACE(gpu ? "graphics processor" : "host processor");
        sycl::queue gpu_queue(gpu ? simulated_gpu() : sycl::device(sycl::cpu_selector_v),
                              sycl::property::queue::in_order{});
        // Sun off: diffuse and visibility untouched; occlusion kept: the host's input.
        LightingParameters p = with_flags(0, 1, 1, 1, 1);
        p.padding[0] = 0xA5;
        p.padding[2] = 0x5A;
        const LightingParameters before = p;
        Arrays a(terrain(8, 6));
        a.diffuse = unusual(48, 0);
        a.sun_visibility = unusual(48, 1);
        a.ambient_occlusion = unusual(48, 2);
        a.multiplier_r = unusual(48, 3);
        a.multiplier_g = unusual(48, 4);
        a.multiplier_b = unusual(48, 5);
        const std::vector<float> heights = a.heights;
        EXPECT_EQ(a.shade(gpu ? &gpu_queue : queue, &p, &callbacks), ORVO_STATUS_OK);
        EXPECT_EQ(float_bits(a.heights), float_bits(heights));
        EXPECT_EQ(float_bits(a.diffuse), float_bits(unusual(48, 0)));
        EXPECT_EQ(float_bits(a.sun_visibility), float_bits(unusual(48, 1)));
        EXPECT_EQ(float_bits(a.ambient_occlusion), float_bits(unusual(48, 2)));
        EXPECT_EQ(float_bits(a.multiplier_r), float_bits(unusual(48, 3)));
        EXPECT_EQ(float_bits(a.multiplier_g), float_bits(unusual(48, 4)));
        EXPECT_EQ(float_bits(a.multiplier_b), float_bits(unusual(48, 5)));
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
        control::reset();
    }
}

// The host processor accepts any estimate; a grid whose internal buffers cannot be allocated then
// fails in the lighting object's construction, before any host array is touched: status 2 with
// the frame's message, and the budget released.
TEST_F(ShadeExport, AllocationFailureGivesStatusTwoWithItsMessage) {
    const LightingParameters p = sun_and_sky(200000, 200000);
    Arrays a(std::vector<float>(1));  // never touched
    EXPECT_EQ(a.shade(queue, &p, &callbacks), ORVO_STATUS_INSUFFICIENT_MEMORY);
    const std::string budget = std::to_string(std::size_t{200000} * 200000 * 72);
    ASSERT_EQ(recorded().size(), 4u);
    EXPECT_EQ(recorded()[0], "reserved " + budget);
    EXPECT_EQ(recorded()[1], "progress 0");
    EXPECT_EQ(recorded()[2].rfind("error Memory allocation error on device ", 0), 0u) << recorded()[2];
    EXPECT_EQ(recorded()[3], "released " + budget);
}

// The ambient set grows fourfold per subdivision, beyond any per-cell count: its buffers and its
// making (152 bytes per icosphere vertex) are in the estimate. The host budget announces them
// (the kernels are skipped: only the announcement matters here), and a device that cannot hold
// them refuses the call with 2 before anything is announced or run.
TEST_F(ShadeExport, TheAmbientSetCountsInTheEstimate) {
    LightingParameters p = with_flags(0, 0, 1, 1);
    p.ao_subdivisions = 8;
    Arrays a(terrain(8, 6));
    control::fail_next_kernels(1000, control::kernel_fault_kind::skip);
    EXPECT_EQ(a.shade(queue, &p, &callbacks), ORVO_STATUS_OK);
    control::fail_next_kernels(0, control::kernel_fault_kind::none);
    const std::size_t vertices = (std::size_t{10} << 16) + 2;
    ASSERT_FALSE(recorded().empty());
    EXPECT_EQ(recorded()[0], "reserved " + std::to_string(8 * 6 * 72 + vertices * 152));

    sycl::queue gpu(simulated_gpu(), sycl::property::queue::in_order{});
    p.ao_subdivisions = 12;  // some 25 GB
    recorded().clear();
    EXPECT_EQ(a.shade(&gpu, &p, &callbacks), ORVO_STATUS_INSUFFICIENT_MEMORY);
    EXPECT_TRUE(recorded().empty());
}

// A kernel that throws: status 3 with the queue handler's message; a skipped kernel is harmless.
// The throwing kernel here is the normals kernel, submitted from the surface task's own thread:
// its error still reaches the caller's frame, between the announcements.
TEST_F(ShadeExport, KernelFailuresAreReportedAndSkippedKernelsHarmless) {
    const auto shade = [](QueueHandle q, const HostCallbacks* c) {
        const LightingParameters p = with_flags(1, 0, 1, 0);
        Arrays a(terrain(8, 6));
        return a.shade(q, &p, c);
    };
    recorded().clear();
    control::fail_next_kernels(1, control::kernel_fault_kind::throw_error,
                               {control::fault_kind::sycl_error, "normals lost", sycl::errc::kernel});
    EXPECT_EQ(shade(queue, &callbacks), ORVO_STATUS_FAILURE);
    EXPECT_EQ(recorded(), (Events{"reserved 67108864", "progress 0",
                                  "error Caught asynchronous SYCL exception: normals lost", "released 67108864"}));
    for (std::size_t skipped : {2, 3}) {  // normals and diffuse, and the composition too
        SCOPED_TRACE(skipped);
        recorded().clear();
        control::fail_next_kernels(skipped, control::kernel_fault_kind::skip);
        EXPECT_EQ(shade(queue, &callbacks), ORVO_STATUS_OK);
        EXPECT_EQ(recorded().size(), 3u);
    }
    control::reset();
}

}  // namespace
