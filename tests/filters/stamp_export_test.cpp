// StampInstancer_Populate through the real shared library: a scalar model written here for the
// heights, the ids where instances compete only by maximum, the cases at the edges of the
// rules, the refusals and the memory announcements, on the host processor and on a simulated
// graphics processor.
#include "filters_library.hpp"
#include "float_bits.hpp"
#include "runtime/deliverable.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using filters_test::library;
using test_host::recorded;
namespace control = hostsycl::control;

// The id of instance i written out: one xorshift step from i (0 replaced by 0xA2351342).
float id_of(std::uint32_t i) {
    std::uint32_t s = i == 0 ? 0xA2351342u : i;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    const float r = static_cast<float>(s * 625341313u - 1u) * 2.3283064e-10f;
    return r == 0.0f ? 1.0f : r;
}

struct Scene {
    StampInstancerParameters p{};
    std::vector<float> heights, ids, stamps;
    std::vector<StampInstance> instances;
};

// A sloping 40 x 30 terrain, two stamps of 5 x 3 texels (a dome with transparent corners and a
// bar), instances inside, overlapping and across every edge.
Scene scene() {
    Scene s;
    s.p.width = 40;
    s.p.height = 30;
    s.p.stamp_width = 5;
    s.p.stamp_height = 3;
    s.p.stamps_width = 5;
    s.p.stamps_height = 6;  // two stamps, one below the other
    s.heights.resize(40 * 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) s.heights[static_cast<std::size_t>(y) * 40 + x] = 0.1f * x + 0.05f * y + std::sin(0.7f * x * y);
    s.ids.assign(s.heights.size(), -1.0f);
    s.stamps = {0, 1, 2, 1, 0, 1, 3, 4, 3, 1, 0, 1, 2, 1, 0,   // dome, zero corners
                2, 2, 2, 2, 2, 5, 5, 5, 5, 5, 2, 2, 2, 2, 2};  // bar
    s.instances = {{10.5f, 10.5f, 0, 0}, {12.2f, 11.7f, 1, 0}, {0.0f, 0.0f, 1, 0}, {39.9f, 29.9f, 0, 0},
                   {-3.0f, 5.0f, 0, 0},  {20.0f, 15.0f, 1, 0}, {21.0f, 15.0f, 0, 0}, {41.0f, 2.0f, 1, 0}};
    s.p.instance_count = static_cast<int>(s.instances.size());
    return s;
}

float model_height_under(const Scene& s, float x, float y) {
    const int w = s.p.width, h = s.p.height;
    const float fx = x - 0.5f, fy = y - 0.5f;
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const int x0 = std::clamp(ix, 0, w - 1), x1 = std::clamp(ix + 1, 0, w - 1);
    const int y0 = std::clamp(iy, 0, h - 1), y1 = std::clamp(iy + 1, 0, h - 1);
    const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    auto at = [&](int r, int c) { return s.heights[static_cast<std::size_t>(r) * w + c]; };
    const float top = std::fma(1.0f - tx, at(y0, x0), tx * at(y0, x1));
    const float bottom = std::fma(1.0f - tx, at(y1, x0), tx * at(y1, x1));
    return std::fma(ty, bottom - top, top);
}

struct Model {
    std::vector<float> z, heights;
    std::vector<std::set<float>> possible_ids;  // per pixel: the ids of the instances that raised it
};

Model model(const Scene& s) {
    Model m{{}, s.heights, std::vector<std::set<float>>(s.heights.size())};
    const int sw = s.p.stamp_width, sh = s.p.stamp_height;
    for (const StampInstance& in : s.instances) m.z.push_back(model_height_under(s, in.x, in.y));
    for (std::size_t i = 0; i < s.instances.size(); ++i)
        for (int sy = 0; sy < sh; ++sy)
            for (int sx = 0; sx < sw; ++sx) {
                const int X = static_cast<int>(s.instances[i].x) + sx - sw / 2;
                const int Y = static_cast<int>(s.instances[i].y) + sy - sh / 2;
                if (X < 0 || X >= s.p.width || Y < 0 || Y >= s.p.height) continue;
                float v = s.stamps[s.instances[i].stamp_index * sw * sh + sy * sw + sx];
                v = (v == 0.0f ? -99999.0f : v) + m.z[i];
                const std::size_t p = static_cast<std::size_t>(Y) * s.p.width + X;
                if (v > s.heights[p]) m.possible_ids[p].insert(id_of(static_cast<std::uint32_t>(i)));
                m.heights[p] = std::max(m.heights[p], v);
            }
    return m;
}

ExportStatus populate(QueueHandle q, Scene& s, const HostCallbacks* callbacks = nullptr) {
    return library().stamps(q, s.heights.data(), s.ids.data(), s.stamps.data(), s.instances.data(), &s.p, callbacks);
}

// Heights exactly; each raised pixel holds the id of one instance that raised it, the others
// keep the host's -1; the sampled heights reach the host's records on the host processor only.
void expect_model(QueueHandle q, bool host_processor) {
    Scene s = scene();
    const Model m = model(s);
    ASSERT_EQ(populate(q, s), ORVO_STATUS_OK);
    EXPECT_EQ(float_bits(s.heights), float_bits(m.heights));
    for (std::size_t p = 0; p < s.ids.size(); ++p) {
        if (m.possible_ids[p].empty())
            ASSERT_EQ(s.ids[p], -1.0f) << p;
        else
            ASSERT_EQ(m.possible_ids[p].count(s.ids[p]), 1u) << p;
    }
    for (std::size_t i = 0; i < s.instances.size(); ++i)
        EXPECT_TRUE(same_bits(host_processor ? m.z[i] : 0.0f, s.instances[i].z)) << i;
}

class StampExport : public ::testing::Test {
protected:
    void SetUp() override { recorded().clear(); }
    void TearDown() override { control::reset(); }
    sycl::queue cpu{sycl::cpu_selector_v, sycl::property::queue::in_order{}};
};

TEST_F(StampExport, HostProcessorAndGraphicsProcessorMatchTheModel) {
    expect_model(&cpu, true);
    sycl::queue gpu = filters_test::simulated_gpu_queue(control::cuda_gpu_config());
    expect_model(&gpu, false);
}

// The rules at their edges, one instance of a 3 x 1 stamp (1, 0, 2) on a flat terrain of 5.
TEST_F(StampExport, EdgesOfTheRules) {
    Scene s;
    s.p = {16, 8, 3, 1, 3, 1, 1};
    s.heights.assign(16 * 8, 5.0f);
    s.ids.assign(s.heights.size(), -1.0f);
    s.stamps = {1.0f, 0.0f, 2.0f};
    s.instances = {{10.5f, 4.5f, 0, 0}};
    s.heights[4 * 16 + 11] = 7.0f;  // exactly what texel 2 brings: stays, with its id
    s.heights[4 * 16 + 12] = 9.0f;  // outside the stamp
    ASSERT_EQ(populate(&cpu, s), ORVO_STATUS_OK);
    EXPECT_EQ(s.instances[0].z, 5.0f);  // x = 10.5 samples column 10 exactly
    EXPECT_EQ(s.heights[4 * 16 + 9], 6.0f);  // raised, instance 0's id: the fixed one
    EXPECT_EQ(s.ids[4 * 16 + 9], id_of(0));
    EXPECT_EQ(s.heights[4 * 16 + 10], 5.0f);  // a 0 texel is transparent
    EXPECT_EQ(s.ids[4 * 16 + 10], -1.0f);
    EXPECT_EQ(s.heights[4 * 16 + 11], 7.0f);  // equal does not replace
    EXPECT_EQ(s.ids[4 * 16 + 11], -1.0f);

    // At x = 0 the row is extrapolated: 1.5 h(0) - 0.5 h(1) (y = 0.5 samples row 0 exactly).
    Scene e = s;
    e.heights.assign(16 * 8, 0.0f);
    e.heights[0] = 2.0f;
    e.heights[1] = 4.0f;
    e.instances = {{0.0f, 0.5f, 0, 0}};
    ASSERT_EQ(populate(&cpu, e), ORVO_STATUS_OK);
    EXPECT_EQ(e.instances[0].z, 1.0f);

    // No instances, or an empty stamp: 0, grids as they were.
    for (const auto& [count, sw, sh] : {std::tuple{0, 3, 1}, std::tuple{1, 0, 1}, std::tuple{1, 3, 0}}) {
        Scene z = s;
        z.p.instance_count = count;
        z.p.stamp_width = sw;
        z.p.stamp_height = sh;
        const std::vector<float> heights = z.heights, ids = z.ids;
        EXPECT_EQ(populate(&cpu, z), ORVO_STATUS_OK);
        EXPECT_EQ(float_bits(z.heights), float_bits(heights));
        EXPECT_EQ(float_bits(z.ids), float_bits(ids));
    }
}

// Requests the kernels cannot run: 3, no callback, nothing written.
TEST_F(StampExport, RefusalsGiveThreeWithoutAnyCallback) {
    struct Refusal {
        const char* what;
        void (*change)(Scene&);
    };
    const Refusal refusals[] = {
        {"negative width", [](Scene& s) { s.p.width = -40; }},
        {"negative height", [](Scene& s) { s.p.height = -1; }},
        {"negative stamp array", [](Scene& s) { s.p.stamps_height = -6; }},
        {"negative stamp width", [](Scene& s) { s.p.stamp_width = -5; }},
        {"negative stamp height", [](Scene& s) { s.p.stamp_height = -3; }},
        {"negative count", [](Scene& s) { s.p.instance_count = -1; }},
        {"instances on a grid without cells", [](Scene& s) { s.p.width = 0; }},
        {"stamp beyond the array", [](Scene& s) { s.instances[3].stamp_index = 2; }},
        {"stamp partly beyond the array", [](Scene& s) { s.p.stamps_height = 5; s.instances[1].stamp_index = 1; }},
        {"huge stamp index", [](Scene& s) { s.instances[0].stamp_index = 0xFFFFFFFFu; }},
        {"no stamp array", [](Scene& s) { s.stamps.clear(); }},
    };
    const HostCallbacks callbacks = test_host::recording_callbacks();
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        Scene s = scene();
        r.change(s);
        const std::vector<float> heights = s.heights;
        const float* stamps = s.stamps.empty() ? nullptr : s.stamps.data();
        EXPECT_EQ(library().stamps(&cpu, s.heights.data(), s.ids.data(), stamps, s.instances.data(), &s.p, &callbacks),
                  ORVO_STATUS_FAILURE);
        EXPECT_EQ(float_bits(s.heights), float_bits(heights));
        EXPECT_TRUE(recorded().empty());
    }
    Scene s = scene();
    EXPECT_EQ(library().stamps(nullptr, s.heights.data(), s.ids.data(), s.stamps.data(), s.instances.data(), &s.p, &callbacks),
              ORVO_STATUS_FAILURE);
    EXPECT_EQ(library().stamps(&cpu, s.heights.data(), s.ids.data(), s.stamps.data(), nullptr, &s.p, &callbacks),
              ORVO_STATUS_FAILURE);
    EXPECT_EQ(library().stamps(&cpu, nullptr, s.ids.data(), s.stamps.data(), s.instances.data(), &s.p, &callbacks),
              ORVO_STATUS_FAILURE);
    EXPECT_EQ(library().stamps(&cpu, s.heights.data(), s.ids.data(), s.stamps.data(), s.instances.data(), nullptr, &callbacks),
              ORVO_STATUS_FAILURE);
    EXPECT_TRUE(recorded().empty());
}

// 8 w h + 4 stamps_width stamps_height + 16 n bytes: a device holds the call exactly when its
// memory takes that and the probe's 256 MiB; refused with 2 before any callback when it does not.
// On the host processor the budget is at least 64 MiB.
TEST_F(StampExport, EstimateDecidesWhetherTheDeviceHoldsTheCall) {
    const HostCallbacks callbacks = test_host::recording_callbacks();
    Scene s = scene();
    ASSERT_EQ(populate(&cpu, s, &callbacks), ORVO_STATUS_OK);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"reserved 67108864", "released 67108864"}));

    const std::uint64_t estimate = 8 * 40 * 30 + 4 * 5 * 6 + 16 * 8;
    for (const std::uint64_t memory : {estimate + (256ull << 20), estimate + (256ull << 20) - 1}) {
        recorded().clear();
        control::device_config gpu = control::cuda_gpu_config();
        gpu.global_mem_size = memory;
        sycl::queue q = filters_test::simulated_gpu_queue(gpu);
        Scene t = scene();
        const bool holds = memory >= estimate + (256ull << 20);
        EXPECT_EQ(populate(&q, t, &callbacks), holds ? ORVO_STATUS_OK : ORVO_STATUS_INSUFFICIENT_MEMORY) << memory;
        EXPECT_EQ(recorded().empty(), !holds);
        control::reset();
    }
}

// A graphics processor whose name says "Graphics" and that shares no memory with the host is an
// integrated one in Orvo.AdaptiveCpp, which announces an estimate above 64 MiB as it is, and a
// discrete one in Orvo.oneAPI, which announces 64 MiB; a name without the word is discrete in
// both. No instances: a large atlas raises the estimate and nothing is read.
TEST_F(StampExport, BudgetOnAGraphicsNamedDeviceFollowsTheDeliverable) {
    const HostCallbacks callbacks = test_host::recording_callbacks();
    StampInstancerParameters p{};
    p.width = 4;
    p.height = 3;
    p.stamp_width = p.stamp_height = 1;
    p.stamps_width = 4096;
    p.stamps_height = 4097;
    const std::uint64_t estimate = 8 * 4 * 3 + 4 * 4096 * 4097ull;
    ASSERT_GT(estimate, 64ull << 20);
    struct Case {
        const char* name;
        std::uint64_t budget;
    };
    const Case cases[] = {{"Intel(R) Arc(TM) Graphics", deliverable::oneapi ? 64ull << 20 : estimate},
                          {"Intel(R) Arc(TM) A770", 64ull << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control::device_config gpu = control::cuda_gpu_config();
        gpu.name = c.name;
        gpu.host_unified_memory = false;
        gpu.global_mem_size = 1ull << 30;
        sycl::queue q = filters_test::simulated_gpu_queue(gpu);
        std::vector<float> heights(12, 1.0f), ids(12, -1.0f);
        recorded().clear();
        ASSERT_EQ(library().stamps(&q, heights.data(), ids.data(), nullptr, nullptr, &p, &callbacks), ORVO_STATUS_OK);
        const std::string budget = std::to_string(c.budget);
        EXPECT_EQ(recorded(), (std::vector<std::string>{"reserved " + budget, "released " + budget}));
        control::reset();
    }
}

}  // namespace
