// SunLightIntegral through the real shared library: the plain loops' bits, polar night and day,
// slopes facing the equator and the pole, odd sizes, the silent frame, the refusals and the
// failures, with the error messages reaching the stored record.
#include "float_bits.hpp"
#include "host_library.hpp"
#include "lighting/sun_light_reference.hpp"
#include "queue_test.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include <gtest/gtest.h>
#include <omp.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace control = hostsycl::control;
using test_host::recorded;
using Events = std::vector<std::string>;

const test_host::OperationExports<decltype(&::SunLightIntegral)>& library() {
    static const test_host::OperationExports<decltype(&::SunLightIntegral)> loaded("SunLightIntegral");
    return loaded;
}

// One unit of terrain per cell; heights in the same units.
LightingParameters days_at(int width, int height, int first_day, int last_day, float latitude,
                           float extinction = 0.2f) {
    LightingParameters p{};
    p.width = width;
    p.height = height;
    p.terrain_size = static_cast<float>(width);
    p.height_scale = 1.0f;
    p.first_day = first_day;
    p.last_day = last_day;
    p.latitude = latitude;
    p.extinction = extinction;
    return p;
}

std::vector<float> hills(int width, int height) {
    std::vector<float> h;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float dx = static_cast<float>(x) - 0.4f * width, dy = static_cast<float>(y) - 0.6f * height;
            h.push_back(std::fmax(0.0f, 12.0f - std::sqrt(dx * dx + dy * dy)) + 2.0f * std::sin(0.4f * x) * std::cos(0.3f * y));
        }
    return h;
}

std::vector<float> bundled_terrain() { return test_host::read_floats(ORVO_BUNDLED_TERRAIN); }

class SunLightExport : public test_host::QueueTest {
protected:
    std::vector<float> integrated(const LightingParameters& p, std::vector<float> heights) {
        std::vector<float> out(heights.size(), NAN);
        EXPECT_EQ(library().call(queue, heights.data(), out.data(), &p, &callbacks), ORVO_STATUS_OK);
        return out;
    }
};

// The plain loops' bits on the bundled terrain (an odd width) over a summer month and on smaller
// grids of odd and even sizes, on one and eight threads; a second call gives the same bits; the
// host is never called and the heights come back as they were.
TEST_F(SunLightExport, MatchesThePlainLoops) {
    struct Case {
        const char* name;
        LightingParameters p;
        std::vector<float> heights;
    };
    LightingParameters bundled = days_at(403, 344, 152, 181, 36.0f, 0.2f);
    bundled.terrain_size = 403.0f * 30.0f;  // cells of 30 m, heights in metres
    const Case cases[] = {
        {"bundled terrain, a summer month", bundled, bundled_terrain()},
        {"across the year end in the south, odd height", days_at(48, 37, 300, 30, -33.0f, 0.1f), hills(48, 37)},
        {"a year, offset azimuth, no extinction", [] {
             LightingParameters p = days_at(40, 40, 1, 365, 52.0f, 0.0f);
             p.azimuth_offset = 25.0f;
             return p;
         }(),
         hills(40, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> expected(c.heights.size());
        lighting::reference::sun_light_integral(c.p, c.heights.data(), expected.data());
        for (int threads : {1, 8}) {
            SCOPED_TRACE(threads);
            omp_set_num_threads(threads);
            recorded().clear();
            std::vector<float> heights = c.heights;
            EXPECT_EQ(float_bits(integrated(c.p, heights)), float_bits(expected));
            EXPECT_EQ(float_bits(integrated(c.p, heights)), float_bits(expected));
            EXPECT_EQ(float_bits(heights), float_bits(c.heights));
            EXPECT_TRUE(recorded().empty());
        }
        int lit = 0;
        for (float v : expected) lit += v > 0.0f;
        EXPECT_GT(lit, static_cast<int>(expected.size()) / 2);
    }
}

// Odd sizes: every cell is written; the last row (column) takes the clamped centre of the
// doubling and so repeats the one before it.
TEST_F(SunLightExport, OddSizesWriteTheLastRowAndColumn) {
    for (const auto& [w, h] : {std::pair{21, 16}, std::pair{16, 21}, std::pair{21, 21}, std::pair{3, 3}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const std::vector<float> out = integrated(days_at(w, h, 100, 130, 40.0f), hills(w, h));
        for (float v : out) ASSERT_GE(v, 0.0f);  // NaN fails too
        const auto at = [&out, w = w](int y, int x) { return float_bits(out[static_cast<std::size_t>(y) * w + x]); };
        for (int y = 0; y < h && w % 2; ++y) ASSERT_EQ(at(y, w - 1), at(y, w - 2)) << y;
        for (int x = 0; x < w && h % 2; ++x) ASSERT_EQ(at(h - 1, x), at(h - 2, x)) << x;
    }
}

// Far north in midwinter the sun never comes within 8.6 degrees of the horizon: no sample is
// kept and every cell is 0, whatever the terrain.
TEST_F(SunLightExport, PolarNightIsDark) {
    for (const float latitude : {80.0f, -80.0f}) {
        SCOPED_TRACE(latitude);
        const int first = latitude > 0 ? 340 : 160, last = latitude > 0 ? 10 : 190;
        const std::vector<float> out = integrated(days_at(24, 18, first, last, latitude), hills(24, 18));
        EXPECT_EQ(float_bits(out), float_bits(std::vector<float>(out.size(), 0.0f)));
    }
}

// Far north in midsummer the sun circles above the horizon all day: every sample is kept, flat
// ground sees each of them, and every cell gets the sum of their truncated weighted heights times
// k, doubled from a constant half grid.
TEST_F(SunLightExport, PolarDayOnFlatGround) {
    const LightingParameters p = days_at(20, 14, 165, 180, 85.0f, 0.2f);
    const lighting::reference::SunSampleSet samples(p);
    ASSERT_EQ(static_cast<int>(samples.directions.size()), samples.days.samples);
    std::int32_t sum = 0;
    for (std::size_t s = 0; s < samples.directions.size(); ++s) {
        ASSERT_GT(samples.directions[s].z(), 0.2f);
        sum += static_cast<std::int32_t>((samples.weights[s] * 262144.0f) * samples.directions[s].z());
    }
    const float c = static_cast<float>(sum) * (0.67f / static_cast<float>(samples.days.samples * 65536));
    const float expected = std::fma(3.0f, c + c, std::fma(9.0f, c, c)) * 0.0625f;
    EXPECT_GT(expected, 0.05f);
    const std::vector<float> out = integrated(p, std::vector<float>(20 * 14, 7.0f));
    EXPECT_EQ(float_bits(out), float_bits(std::vector<float>(out.size(), expected)));
}

// A plane tilted towards the equator gets more sun than flat ground, and flat ground more than a
// plane tilted towards the pole, in either hemisphere. Rows grow southwards (azimuth 180 points
// along +y); turning the azimuth by 180 degrees swaps the slopes.
TEST_F(SunLightExport, SlopesFacingTheEquatorGetMoreThanSlopesFacingThePole) {
    const struct {
        const char* name;
        float latitude, azimuth_offset;
        float equator_slope;  // height change per row of the slope that faces the equator
    } cases[] = {{"north", 45.0f, 0.0f, -0.4f}, {"south", -45.0f, 0.0f, 0.4f}, {"north, turned", 45.0f, 180.0f, 0.4f}};
    const int w = 32, h = 32;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LightingParameters p = days_at(w, h, 1, 365, c.latitude);
        p.azimuth_offset = c.azimuth_offset;
        const auto centre = [&](float slope) {
            std::vector<float> plane;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) plane.push_back(slope * static_cast<float>(y));
            return integrated(p, plane)[static_cast<std::size_t>(h / 2) * w + w / 2];
        };
        const float equator = centre(c.equator_slope), flat = centre(0.0f), pole = centre(-c.equator_slope);
        EXPECT_GT(equator, 1.1f * flat);
        EXPECT_GT(flat, 1.1f * pole);
        EXPECT_GT(pole, 0.0f);
    }
}

// Refused with 3 before anything runs, and without any callback or touched array; a device that
// cannot hold the estimate gives 2, equally silently.
TEST_F(SunLightExport, RefusesWithoutAnyCallback) {
    const auto with = [](auto change) {
        LightingParameters p = days_at(8, 6, 10, 20, 45.0f);
        change(p);
        return p;
    };
    struct Case {
        const char* name;
        LightingParameters p;
        int null_argument;  // 0 none, 1 queue, 2 heights, 3 output, 4 record
        ExportStatus status;
    };
    const Case cases[] = {
        {"no queue", days_at(8, 6, 10, 20, 45.0f), 1, ORVO_STATUS_FAILURE},
        {"no heights", days_at(8, 6, 10, 20, 45.0f), 2, ORVO_STATUS_FAILURE},
        {"no output", days_at(8, 6, 10, 20, 45.0f), 3, ORVO_STATUS_FAILURE},
        {"no record", days_at(8, 6, 10, 20, 45.0f), 4, ORVO_STATUS_FAILURE},
        {"one column", with([](auto& p) { p.width = 1; }), 0, ORVO_STATUS_FAILURE},
        {"one row", with([](auto& p) { p.height = 1; }), 0, ORVO_STATUS_FAILURE},
        {"no columns", with([](auto& p) { p.width = 0; }), 0, ORVO_STATUS_FAILURE},
        {"negative rows", with([](auto& p) { p.height = -4; }), 0, ORVO_STATUS_FAILURE},
        {"half grid too wide", with([](auto& p) { p.width = 65536; }), 0, ORVO_STATUS_FAILURE},
        {"half grid too tall", with([](auto& p) { p.height = 65536; }), 0, ORVO_STATUS_FAILURE},
        {"more than a year back", with([](auto& p) { p.first_day = 400; p.last_day = 1; }), 0, ORVO_STATUS_FAILURE},
        {"days beyond 32 bits", with([](auto& p) { p.first_day = INT_MIN; p.last_day = INT_MAX; }), 0,
         ORVO_STATUS_FAILURE},
        {"negative extinction", with([](auto& p) { p.extinction = -0.1f; }), 0, ORVO_STATUS_FAILURE},
        {"NaN extinction", with([](auto& p) { p.extinction = NAN; }), 0, ORVO_STATUS_FAILURE},
        {"infinite extinction", with([](auto& p) { p.extinction = INFINITY; }), 0, ORVO_STATUS_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorded().clear();
        std::vector<float> heights(48, 1.0f), out(48, -9.0f);
        EXPECT_EQ(library().call(c.null_argument == 1 ? nullptr : queue,
                                      c.null_argument == 2 ? nullptr : heights.data(),
                                      c.null_argument == 3 ? nullptr : out.data(), c.null_argument == 4 ? nullptr : &c.p,
                                      &callbacks),
                  c.status);
        EXPECT_TRUE(recorded().empty());
        EXPECT_EQ(out, std::vector<float>(48, -9.0f));
    }

    // 4096 x 4096 x 72 bytes and the probe's margin are more than a 1 GiB device holds.
    auto gpu = control::cuda_gpu_config();
    gpu.global_mem_size = 1ull << 30;
    control::set_devices({control::host_device_config(), gpu});
    sycl::queue small(sycl::device::get_devices(sycl::info::device_type::gpu).at(0), sycl::property::queue::in_order{});
    const LightingParameters big = days_at(4096, 4096, 10, 20, 45.0f);
    std::vector<float> one(1, -9.0f);
    recorded().clear();
    EXPECT_EQ(library().call(&small, one.data(), one.data(), &big, &callbacks), ORVO_STATUS_INSUFFICIENT_MEMORY);
    EXPECT_TRUE(recorded().empty());
    EXPECT_EQ(one[0], -9.0f);
}

// A failure inside the frame is reported through the caller's record, which the call stores; a
// later call without a record reports through the one stored before.
TEST_F(SunLightExport, FailuresReachTheStoredRecord) {
    control::set_devices({control::host_device_config(), control::cuda_gpu_config()});
    sycl::queue gpu(sycl::device::get_devices(sycl::info::device_type::gpu).at(0), sycl::property::queue::in_order{});
    control::set_query_fault(1, {control::fault_kind::sycl_error, "query refused"}, "device_type");
    const LightingParameters p = days_at(8, 6, 10, 20, 45.0f);
    std::vector<float> heights(48, 1.0f), out(48);
    const Events message{"error Runtime error on device NVIDIA GeForce RTX 3080 (CUDA): query refused"};
    for (const HostCallbacks* given : {&callbacks, static_cast<const HostCallbacks*>(nullptr)}) {
        SCOPED_TRACE(given ? "with a record" : "without a record");
        recorded().clear();
        EXPECT_EQ(library().call(&gpu, heights.data(), out.data(), &p, given), ORVO_STATUS_FAILURE);
        EXPECT_EQ(recorded(), message);
    }
}

}  // namespace
