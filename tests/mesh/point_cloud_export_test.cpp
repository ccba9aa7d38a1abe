// MeshRasterizer_RenderPointCloud through the real shared library, as a host calls it.
#include "float_bits.hpp"
#include "mesh_test_host.hpp"

#include "mesh/triangle_cell.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using mesh_test::budget;
using mesh_test::parameters;
using test_host::recorded;

auto render_point_cloud() {
    static const auto f =
        test_host::library_export<decltype(&::MeshRasterizer_RenderPointCloud)>("MeshRasterizer_RenderPointCloud");
    return f;
}

struct Grids {
    std::vector<float> heights, ids, c1, c2, c3;
    explicit Grids(std::size_t cells, float fill = 7.5f)
        : heights(cells, fill), ids(cells, -1.0f), c1(cells, 0.1f), c2(cells, 0.2f), c3(cells, 0.3f) {}
};

class PointCloudExport : public mesh_test::QueueTest {
protected:
    // Runs the export on `g` (colours given when `colours` is set, ids when `with_ids`).
    ExportStatus run(const std::vector<MeshRasterizerCloudPoint>& points, MeshRasterizerParameters p, Grids& g,
                     bool colours = false, bool with_ids = true, QueueHandle on = nullptr) {
        p.point_count = static_cast<std::int32_t>(points.size());
        const HostCallbacks callbacks = test_host::recording_callbacks();
        return render_point_cloud()(on != nullptr ? on : queue, points.empty() ? &dummy : points.data(),
                                    g.heights.data(), with_ids ? g.ids.data() : nullptr,
                                    colours ? g.c1.data() : nullptr, colours ? g.c2.data() : nullptr,
                                    colours ? g.c3.data() : nullptr, &p, &callbacks);
    }
    MeshRasterizerCloudPoint dummy{};
};

// The height a cell centre gets from a triangle: the corners' heights with the weights of the
// triangle grown by 1.005 about its centroid, i.e. the plane through the corners read at the
// centroid plus (p − centroid) / 1.005; in double precision.
double grown_plane(const std::vector<MeshRasterizerCloudPoint>& t, double px, double py) {
    const double mx = (t[0].x + t[1].x + t[2].x) / 3.0, my = (t[0].y + t[1].y + t[2].y) / 3.0;
    const double qx = mx + (px - mx) / 1.005, qy = my + (py - my) / 1.005;
    const double det = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
    const double b1 = ((qx - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (qy - t[0].y)) / det;
    const double b2 = ((t[1].x - t[0].x) * (qy - t[0].y) - (qx - t[0].x) * (t[1].y - t[0].y)) / det;
    return (1.0 - b1 - b2) * t[0].z + b1 * t[1].z + b2 * t[2].z;
}

// Three points off one line: one triangle, whose cells get the interpolated heights and the id of
// triangle 0; the other cells keep their values.
TEST_F(PointCloudExport, ThreePointsMakeOneTriangle) {
    const int w = 24, h = 20;
    const std::vector<MeshRasterizerCloudPoint> points = {{3.0f, 2.0f, 1.0f}, {20.0f, 5.0f, 4.0f}, {6.0f, 17.0f, -2.0f}};
    Grids g(w * h);
    ASSERT_EQ(run(points, parameters(w, h), g), ORVO_STATUS_OK);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"reserved " + budget, "progress 0", "released " + budget}));
    int inside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const double z = grown_plane(points, x + 0.5, y + 0.5);
            if (g.heights[i] == 7.5f) {
                EXPECT_EQ(g.ids[i], -1.0f);
                continue;
            }
            ++inside;
            EXPECT_NEAR(g.heights[i], z, 1e-4) << x << " " << y;
            EXPECT_EQ(g.ids[i], mesh_rasterizer::triangle_random_id(0)) << x << " " << y;
        }
    // Area 123, grown by 1.005²: about as many centres inside.
    EXPECT_NEAR(inside, 124, 6);
    EXPECT_NE(g.heights[5 * w + 8], 7.5f);
    EXPECT_EQ(g.heights[18 * w + 22], 7.5f);
}

// Points with a coordinate below 1 go to −10, at or beyond the last cell to size + 9: four corner
// points then cover the whole grid, which no cell escapes; four points one cell further in leave
// the outer ring.
TEST_F(PointCloudExport, BorderPointsAreMovedOutsideTheGrid) {
    const int w = 12, h = 10;
    const float far_x = static_cast<float>(w - 1), far_y = static_cast<float>(h - 1);
    Grids g(w * h);
    ASSERT_EQ(run({{0.5f, 0.5f, 3.0f}, {far_x, 0.0f, 3.0f}, {far_x + 5.0f, far_y, 3.0f}, {-4.0f, far_y + 0.5f, 3.0f}},
                  parameters(w, h), g),
              ORVO_STATUS_OK);
    for (int i = 0; i < w * h; ++i) EXPECT_NEAR(g.heights[i], 3.0f, 1e-5f) << i % w << " " << i / w;
    Grids inner(w * h);
    ASSERT_EQ(run({{1.0f, 1.0f, 3.0f}, {far_x - 0.5f, 1.0f, 3.0f}, {far_x - 0.5f, far_y - 0.5f, 3.0f},
                   {1.0f, far_y - 0.5f, 3.0f}},
                  parameters(w, h), inner),
              ORVO_STATUS_OK);
    for (int x = 0; x < w; ++x) EXPECT_EQ(inner.heights[x], 7.5f) << x;
    EXPECT_EQ(inner.heights[5 * w + 5], 3.0f);
}

// A point given twice with two heights: the first of them is used.
TEST_F(PointCloudExport, OfIdenticalPointsTheFirstIsUsed) {
    Grids g(16 * 16);
    ASSERT_EQ(run({{0, 0, 2.0f}, {15, 0, 2.0f}, {15, 15, 2.0f}, {0, 15, 2.0f}, {8, 8, 6.0f}, {8, 8, 1.0f}},
                  parameters(16, 16), g),
              ORVO_STATUS_OK);
    // Near the centre point the height approaches its z: 6 from the first copy, not 1.
    EXPECT_GT(g.heights[7 * 16 + 7], 5.0f);
}

// Fewer than three usable points: "Error: not triangulation", status 3, no progress report, and
// nothing written.
TEST_F(PointCloudExport, WithoutASeedTriangleNothingIsWritten) {
    const std::vector<std::vector<MeshRasterizerCloudPoint>> clouds = {
        {},
        {{3, 3, 1}},
        {{3, 3, 1}, {5, 6, 1}},
        {{4, 4, 1}, {4, 4, 2}, {4, 4, 3}},
        {{2, 2, 1}, {4, 4, 1}, {6, 6, 1}, {9, 9, 1}},
    };
    for (const auto& cloud : clouds) {
        SCOPED_TRACE(cloud.size());
        recorded().clear();
        Grids g(16 * 16);
        const Grids before = g;
        EXPECT_EQ(run(cloud, parameters(16, 16), g, true), ORVO_STATUS_FAILURE);
        EXPECT_EQ(recorded(), (std::vector<std::string>{"reserved " + budget, "error Error: not triangulation",
                                                        "released " + budget}));
        EXPECT_EQ(g.heights, before.heights);
        EXPECT_EQ(g.ids, before.ids);
        EXPECT_EQ(g.c1, before.c1);
    }
}

// With the three colour grids each triangle takes the colour most of its samples read, in every
// cell it covers (over what the grids held there); with any of them null none is touched.
TEST_F(PointCloudExport, TrianglesTakeTheirMajorityColour) {
    const int w = 32, h = 32;
    const std::vector<MeshRasterizerCloudPoint> points = {{2, 2, 1}, {28, 4, 1}, {6, 28, 1}};
    Grids g(w * h);
    // A strip of another colour under the triangle's sharp corner, where no sample falls.
    for (int y = 0; y < h; ++y)
        for (int x = 26; x < w; ++x) g.c1[y * w + x] = 0.9f;
    Grids before = g;
    ASSERT_EQ(run(points, parameters(w, h), g, true, false), ORVO_STATUS_OK);
    int covered_strip = 0;
    for (std::size_t i = 0; i < g.heights.size(); ++i) {
        if (g.heights[i] == 7.5f) {
            EXPECT_EQ(g.c1[i], before.c1[i]);
            continue;
        }
        EXPECT_EQ(g.c1[i], 0.1f);
        EXPECT_EQ(g.c2[i], 0.2f);
        EXPECT_EQ(g.c3[i], 0.3f);
        if (i % w >= 26) ++covered_strip;
    }
    EXPECT_GT(covered_strip, 0);
    EXPECT_EQ(g.ids, before.ids);  // null ids: none written

    // Two colour grids only: heights and ids as without colours, the colour grids untouched.
    Grids partial = before;
    const HostCallbacks callbacks = test_host::recording_callbacks();
    MeshRasterizerParameters p = parameters(w, h);
    p.point_count = 3;
    ASSERT_EQ(render_point_cloud()(queue, points.data(), partial.heights.data(), partial.ids.data(), partial.c1.data(),
                                   partial.c2.data(), nullptr, &p, &callbacks),
              ORVO_STATUS_OK);
    EXPECT_EQ(partial.heights, g.heights);
    EXPECT_EQ(partial.c1, before.c1);
    EXPECT_EQ(partial.c2, before.c2);
}

// A simulated graphics processor (device copies, one work item per cell) writes the same bits
// wherever the same triangle won the cell; which of two triangles wins a cell on their shared edge
// is not defined (plain stores), so a few edge cells may differ.
TEST_F(PointCloudExport, GraphicsProcessorMatchesTheHostProcessor) {
    std::vector<MeshRasterizerCloudPoint> points;
    for (int i = 0; i < 60; ++i) {
        const float a = 0.37f * static_cast<float>(i);
        points.push_back({20.0f + 18.0f * std::cos(a) * (0.3f + 0.01f * static_cast<float>(i)),
                          16.0f + 14.0f * std::sin(a) * (0.3f + 0.01f * static_cast<float>(i)), std::sin(0.5f * a)});
    }
    Grids cpu(40 * 32);
    for (std::size_t i = 0; i < cpu.c1.size(); ++i) cpu.c1[i] = static_cast<float>(i % 7) * 0.1f;
    Grids gpu_grids = cpu;
    sycl::queue gpu = graphics_queue();
    ASSERT_EQ(run(points, parameters(40, 32), cpu, true), ORVO_STATUS_OK);
    ASSERT_EQ(run(points, parameters(40, 32), gpu_grids, true, true, &gpu), ORVO_STATUS_OK);
    std::size_t same_triangle = 0;
    for (std::size_t i = 0; i < cpu.ids.size(); ++i) {
        if (gpu_grids.ids[i] != cpu.ids[i]) continue;
        ++same_triangle;
        EXPECT_EQ(float_bits(gpu_grids.heights[i]), float_bits(cpu.heights[i])) << i;
        EXPECT_EQ(float_bits(gpu_grids.c1[i]), float_bits(cpu.c1[i])) << i;
    }
    EXPECT_GT(same_triangle, cpu.ids.size() * 9 / 10);
}

TEST_F(PointCloudExport, RefusesRequestsTheKernelsCannotRunWithoutAnyCallback) {
    const std::vector<MeshRasterizerCloudPoint> points = {{2, 2, 1}, {8, 3, 1}, {4, 9, 1}};
    Grids g(16 * 16);
    const HostCallbacks callbacks = test_host::recording_callbacks();
    const auto call = [&](const MeshRasterizerCloudPoint* pts, float* heights, MeshRasterizerParameters* p) {
        return render_point_cloud()(queue, pts, heights, nullptr, nullptr, nullptr, nullptr, p, &callbacks);
    };
    MeshRasterizerParameters good = parameters(16, 16);
    good.point_count = 3;
    MeshRasterizerParameters negative = good, no_width = good, no_height = good;
    negative.point_count = -1;
    no_width.width = 0;
    no_height.height = -4;
    EXPECT_EQ(call(nullptr, g.heights.data(), &good), ORVO_STATUS_FAILURE);
    EXPECT_EQ(call(points.data(), nullptr, &good), ORVO_STATUS_FAILURE);
    EXPECT_EQ(call(points.data(), g.heights.data(), nullptr), ORVO_STATUS_FAILURE);
    for (MeshRasterizerParameters* p : {&negative, &no_width, &no_height}) {
        EXPECT_EQ(call(points.data(), g.heights.data(), p), ORVO_STATUS_FAILURE);
    }
    EXPECT_EQ(render_point_cloud()(nullptr, points.data(), g.heights.data(), nullptr, nullptr, nullptr, nullptr, &good,
                                   &callbacks),
              ORVO_STATUS_FAILURE);
    EXPECT_EQ(recorded(), std::vector<std::string>{});
    EXPECT_EQ(g.heights, std::vector<float>(16 * 16, 7.5f));
}

}  // namespace
