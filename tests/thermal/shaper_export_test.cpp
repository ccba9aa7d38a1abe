// ThermalShaper_Process through the real shared library, as a host calls it.
#include "queue_test.hpp"
#include "shaper_library.hpp"

#include "thermal/shaper_cell.hpp"
#include "thermal/shaper_plan.hpp"
#include "thermal/shaper_reference.hpp"

#include <hostsycl/control.hpp>

#include <gtest/gtest.h>

#include <sycl/sycl.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using shaper_test::library;
using shaper_test::recorded;
using Strings = std::vector<std::string>;

ThermalShaperParameters parameters(int width, int height) {
    ThermalShaperParameters p{};
    p.width = width;
    p.height = height;
    p.height_scale = 1.0f;
    p.world_size = static_cast<float>(width);
    p.level_scale = 2.0f / static_cast<float>(width);  // level-count argument 2: one whole level, no passes
    p.blend = 1.0f;
    p.strength = 0.5f;
    p.detail_scale = 1.0f;
    return p;
}

// Rolling synthetic terrain with ridges, pits and a little roughness; deterministic.
std::vector<float> terrain(int width, int height) {
    std::vector<float> cells(static_cast<std::size_t>(width) * height);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const float noise = static_cast<float>(state >> 8) / 16777216.0f;
            cells[static_cast<std::size_t>(y) * width + x] =
                4.0f * std::sin(0.31f * x) * std::cos(0.23f * y) + 2.0f * std::sin(0.07f * (x + 2 * y)) + noise;
        }
    }
    return cells;
}

std::vector<float> ramp_mask(int width, int height) {
    std::vector<float> mask(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) mask[static_cast<std::size_t>(y) * width + x] = static_cast<float>(x) / width;
    return mask;
}

// The queue is made without callbacks.
class ShaperExport : public test_host::QueueTest {
protected:
    ShaperExport() { queue_callbacks = nullptr; }

    ExportStatus run(QueueHandle q, std::vector<float>& heights, std::vector<float>* mask,
                     const ThermalShaperParameters& p) {
        return library().call(q, heights.data(), mask ? mask->data() : nullptr, &p, &callbacks);
    }
};

TEST_F(ShaperExport, RefusesBadCallsWithoutAnyCallback) {
    std::vector<float> heights(16, 1.0f);
    const ThermalShaperParameters good = parameters(4, 4);
    struct Case {
        const char* what;
        bool null_queue, null_heights, null_parameters;
        int width, height;
    };
    const Case cases[] = {
        {"null queue", true, false, false, 4, 4},
        {"null heights", false, true, false, 4, 4},
        {"null parameters", false, false, true, 4, 4},
        {"zero width", false, false, false, 0, 4},
        {"negative height", false, false, false, 4, -3},
        {"2^31 cells", false, false, false, 65536, 32768},
        {"beyond 2^31 cells", false, false, false, 2147483647, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThermalShaperParameters p = good;
        p.width = c.width;
        p.height = c.height;
        const ExportStatus status = library().call(c.null_queue ? nullptr : queue, c.null_heights ? nullptr : heights.data(),
                                                      nullptr, c.null_parameters ? nullptr : &p, &callbacks);
        EXPECT_EQ(status, ORVO_STATUS_FAILURE);
        EXPECT_EQ(recorded(), Strings{});
    }
    EXPECT_EQ(heights, std::vector<float>(16, 1.0f));
}

// Pass counts made from inputs that are not finite, or that are not numbers themselves, would
// silently shape nothing: refused like a bad grid, with no callback.
TEST_F(ShaperExport, RefusesCountsFromNonFiniteInputs) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float level_scale, height_scale, strength;
        ExportStatus status;
    };
    const Case cases[] = {
        {"infinite level scale", inf, 1.0f, 0.5f, ORVO_STATUS_FAILURE},
        {"NaN level scale", nan, 1.0f, 0.5f, ORVO_STATUS_FAILURE},
        {"infinite height scale", 0.25f, inf, 0.5f, ORVO_STATUS_FAILURE},
        {"height scale 0: infinite argument, NaN fraction", 0.25f, 0.0f, 0.5f, ORVO_STATUS_FAILURE},
        {"NaN strength over several levels", 0.25f, 1.0f, nan, ORVO_STATUS_FAILURE},
        {"infinite strength over several levels", 0.25f, 1.0f, -inf, ORVO_STATUS_FAILURE},
        // One level: its weight is 64 whatever the strength, so no count comes from it.
        {"NaN strength on a single level", 1.0f / 64.0f, 1.0f, nan, ORVO_STATUS_OK},
        {"several levels", 0.25f, 1.0f, 0.5f, ORVO_STATUS_OK},
    };
    const std::vector<float> input = terrain(64, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorded().clear();
        ThermalShaperParameters p = parameters(64, 40);
        p.level_scale = c.level_scale;
        p.height_scale = c.height_scale;
        p.strength = c.strength;
        std::vector<float> heights = input;
        EXPECT_EQ(run(queue, heights, nullptr, p), c.status);
        if (c.status == ORVO_STATUS_FAILURE) {
            EXPECT_EQ(recorded(), Strings{});
            EXPECT_EQ(heights, input);
        }
    }
}

TEST_F(ShaperExport, AnnouncesBudgetFromEstimateAndReportsProgressOnce) {
    // (64 with a mask, else 48) x w x h / 3 bytes; the budget is at least 64 MiB on the host processor.
    struct Case {
        int size;
        bool mask;
        std::uint64_t budget;
    };
    const Case cases[] = {{2048, true, 89478485}, {2048, false, 67108864}, {1024, true, 67108864}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << (c.mask ? " with mask" : " without mask"));
        recorded().clear();
        std::vector<float> heights(static_cast<std::size_t>(c.size) * c.size, 2.0f);
        std::vector<float> mask(c.mask ? heights.size() : 0, 1.0f);
        EXPECT_EQ(run(queue, heights, c.mask ? &mask : nullptr, parameters(c.size, c.size)), ORVO_STATUS_OK);
        const std::string bytes = std::to_string(c.budget);
        EXPECT_EQ(recorded(), (Strings{"reserved " + bytes, "progress 0", "released " + bytes}));
    }
}

TEST_F(ShaperExport, WholeSingleLevelLeavesTheInput) {
    // Argument exactly 2: one level with fraction 0, so no pass runs whatever blend and strength say.
    const std::vector<float> input = terrain(64, 40);
    for (float strength : {0.5f, -0.5f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(strength);
        std::vector<float> heights = input;
        ThermalShaperParameters p = parameters(64, 40);
        p.strength = strength;
        ASSERT_EQ(run(queue, heights, nullptr, p), ORVO_STATUS_OK);
        // A NaN strength negates the heights and negates them back like any non-negative one.
        EXPECT_EQ(heights, input);
    }
}

TEST_F(ShaperExport, BlendZeroReturnsTheInput) {
    std::vector<float> input = shaper_test::read_floats(ORVO_DATA_DIR "/jacksboro-403x344.f32");
    ASSERT_EQ(input.size(), 403u * 344u);
    std::vector<float> heights = input;
    ThermalShaperParameters p = parameters(403, 344);
    p.height_scale = 0.02f;
    p.level_scale = 0.05f;  // several levels with a fraction
    p.blend = 0.0f;
    ASSERT_EQ(run(queue, heights, nullptr, p), ORVO_STATUS_OK);
    EXPECT_EQ(heights, input);
    p.blend = 1.0f;
    ASSERT_EQ(run(queue, heights, nullptr, p), ORVO_STATUS_OK);
    EXPECT_NE(heights, input);
}

// One level (argument below 2) against the plain host loop of the same passes: orientation,
// strength sign, mask, and both pass-count parities (after an odd count the result is copied
// from the scratch array into the heights).
TEST_F(ShaperExport, SingleLevelMatchesPlainPasses) {
    struct Case {
        float argument;  // width * level_scale / height_scale
        float strength;
        bool mask;
        float blend;
        int passes;  // what the plan must give, to be sure both parities are covered
    };
    const Case cases[] = {
        {0.25f, 0.5f, false, 1.0f, 1}, {0.5f, 0.5f, false, 1.0f, 3},  {0.75f, 0.0f, false, 1.0f, 8},
        {1.25f, -0.7f, true, 1.0f, 27}, {1.0f, 2.0f, true, 0.6f, 16},
    };
    const int width = 48, height = 40;
    const std::vector<float> input = terrain(width, height);
    std::vector<float> mask = ramp_mask(width, height);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "argument " << c.argument << " strength " << c.strength);
        ThermalShaperParameters p = parameters(width, height);
        p.level_scale = c.argument / width;
        p.strength = c.strength;
        p.blend = c.blend;

        const thermal_shaper::LevelCount lc = thermal_shaper::level_count(width, p.level_scale, p.height_scale);
        ASSERT_EQ(lc.count, 1);
        const bool negated = !(c.strength < 0.0f);
        const float magnitude = negated ? c.strength : -c.strength;
        const float weight = thermal_shaper::level_weight(magnitude, 1);
        ASSERT_EQ(thermal_shaper::pass_plan(0, lc.fraction, weight).count, c.passes);

        std::vector<float> expected = input;
        if (negated)
            for (float& v : expected) v = -v;
        thermal_shaper::reference::level_passes(expected, c.mask ? mask.data() : nullptr,
                                                thermal_shaper::Extent<2>(width, height), 0, lc.fraction, weight,
                                                magnitude, p.height_scale, p.world_size);
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = thermal_shaper::blend_cell(expected[i], input[i], p.blend, negated);

        std::vector<float> heights = input;
        ASSERT_EQ(run(queue, heights, c.mask ? &mask : nullptr, p), ORVO_STATUS_OK);
        EXPECT_EQ(heights, expected);
        EXPECT_NE(heights, input);
    }
}

// Whole pyramids against the plain host loops of the same steps: level order and indices,
// level weights over the levels that exist (the requests below ask for more levels than
// 403 x 344 and 37 x 23 hold), mask halving, detail scale, orientation and blend.
TEST_F(ShaperExport, PyramidMatchesPlainLoops) {
    struct Case {
        int width, height;
        float level_scale;  // level-count argument width * level_scale / height_scale
        float strength;
        bool mask;
        float blend, detail_scale;
    };
    const Case cases[] = {
        {403, 344, 0.05f, 0.8f, true, 0.7f, 1.1f},    // asks for 10 levels, 8 exist
        {403, 344, 0.001f, -0.6f, false, 1.0f, 0.9f},  // 5 levels
        {37, 23, 1.0f, 0.3f, true, 1.0f, 1.0f},        // asks for 11 levels, 4 exist; odd on every level
    };
    const std::vector<float> terrain_403 = shaper_test::read_floats(ORVO_DATA_DIR "/jacksboro-403x344.f32");
    ASSERT_EQ(terrain_403.size(), 403u * 344u);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " level_scale " << c.level_scale);
        const std::vector<float> input = c.width == 403 ? terrain_403 : terrain(c.width, c.height);
        std::vector<float> mask = c.mask ? ramp_mask(c.width, c.height) : std::vector<float>{};
        ThermalShaperParameters p = parameters(c.width, c.height);
        p.height_scale = 0.02f;
        p.level_scale = c.level_scale;
        p.strength = c.strength;
        p.blend = c.blend;
        p.detail_scale = c.detail_scale;

        std::vector<float> expected = input;
        thermal_shaper::reference::shape(expected, mask, p);
        std::vector<float> heights = input;
        ASSERT_EQ(run(queue, heights, c.mask ? &mask : nullptr, p), ORVO_STATUS_OK);
        EXPECT_NE(heights, input);
        EXPECT_EQ(heights, expected);
    }
}

TEST_F(ShaperExport, ZeroMaskStillRaisesSinks) {
    // Heights as they are (negative strength): the pit below all its neighbours rises, every
    // other cell keeps its height because the mask is 0 everywhere.
    const int width = 9, height = 7;
    std::vector<float> heights(width * height, 1.0f);
    heights[3 * width + 4] = -2.0f;
    std::vector<float> mask(heights.size(), 0.0f);
    ThermalShaperParameters p = parameters(width, height);
    p.level_scale = 0.5f / width;  // one level, three passes
    p.strength = -1.0f;
    ASSERT_EQ(run(queue, heights, &mask, p), ORVO_STATUS_OK);
    for (int i = 0; i < width * height; ++i) {
        if (i == 3 * width + 4) {
            EXPECT_GT(heights[i], -2.0f);
            EXPECT_LE(heights[i], 1.0f);
        } else {
            EXPECT_EQ(heights[i], 1.0f) << "cell " << i;
        }
    }
}

TEST_F(ShaperExport, DeepRequestsOnSmallAndOddGridsStayInside) {
    // A huge level-count argument asks for far more levels than these grids hold; every level
    // keeps at least 2 rows and columns, and odd sizes clamp their doubling inside the coarser level.
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 5}, {5, 3}, {7, 7}, {33, 17}, {130, 67}};
    for (const auto& size : sizes) {
        const int width = size[0], height = size[1];
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        std::vector<float> heights = terrain(width, height);
        std::vector<float> mask = ramp_mask(width, height);
        ThermalShaperParameters p = parameters(width, height);
        p.level_scale = 1.0e6f;
        p.blend = 0.8f;
        ASSERT_EQ(run(queue, heights, &mask, p), ORVO_STATUS_OK);
        for (float v : heights) ASSERT_TRUE(std::isfinite(v));
    }
}

TEST_F(ShaperExport, AllocationFailureInsideTheWorkGivesTwo) {
    std::vector<float> heights = terrain(32, 32);
    hostsycl::control::fail_device_allocation(1);  // the base level's detail array
    const ExportStatus status = run(queue, heights, nullptr, parameters(32, 32));
    hostsycl::control::fail_device_allocation(0);
    EXPECT_EQ(status, ORVO_STATUS_INSUFFICIENT_MEMORY);
    ASSERT_EQ(recorded().size(), 4u);
    EXPECT_EQ(recorded()[0], "reserved 67108864");
    EXPECT_EQ(recorded()[1], "progress 0");
    EXPECT_NE(recorded()[2].find("error Memory allocation error on device"), std::string::npos);
    EXPECT_NE(recorded()[2].find("Failed to allocate memory on device"), std::string::npos);
    EXPECT_EQ(recorded()[3], "released 67108864");
}

TEST_F(ShaperExport, SimulatedGraphicsProcessorMatchesHostProcessor) {
    namespace control = hostsycl::control;
    control::set_devices({control::host_device_config(), control::cuda_gpu_config()});
    struct Restore {
        ~Restore() { hostsycl::control::reset(); }
    } restore;
    const std::vector<sycl::device> gpus = sycl::device::get_devices(sycl::info::device_type::gpu);
    ASSERT_FALSE(gpus.empty());
    sycl::queue gpu(gpus.front(), sycl::property::queue::in_order{});

    const std::vector<float> input = shaper_test::read_floats(ORVO_DATA_DIR "/jacksboro-403x344.f32");
    std::vector<float> mask = ramp_mask(403, 344);
    ThermalShaperParameters p = parameters(403, 344);
    p.height_scale = 0.02f;
    p.level_scale = 0.05f;
    p.strength = 0.8f;
    p.blend = 0.7f;
    p.detail_scale = 1.1f;
    for (bool with_mask : {false, true}) {
        SCOPED_TRACE(with_mask ? "with mask" : "without mask");
        std::vector<float> on_cpu = input, on_gpu = input;
        ASSERT_EQ(run(queue, on_cpu, with_mask ? &mask : nullptr, p), ORVO_STATUS_OK);
        ASSERT_EQ(run(&gpu, on_gpu, with_mask ? &mask : nullptr, p), ORVO_STATUS_OK);
        EXPECT_NE(on_cpu, input);
        EXPECT_EQ(on_gpu, on_cpu);
    }
    // The device arrays of the run are all released again.
    EXPECT_EQ(control::device_memory_in_use(gpus.front()), 0u);
}

}  // namespace
