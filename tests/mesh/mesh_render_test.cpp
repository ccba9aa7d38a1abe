// The rasterizer object on placed vertices (grid coordinates), on the host processor and on a
// simulated graphics processor: the two-pass render and the bounding-box reduction.
#include "mesh/mesh_rasterizer.hpp"
#include "mesh/triangle_cell.hpp"
#include "runtime/queue_handle.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

using mesh_rasterizer::Triangle;
using mesh_rasterizer::Vector;
namespace control = hostsycl::control;

struct Grids {
    std::vector<float> heights, ids;
};

class MeshRenderFixture : public testing::Test {
protected:
    void use_device(bool gpu) {
        if (gpu) {
            control::set_devices({control::host_device_config(), control::cuda_gpu_config()});
            queue = sycl::queue(sycl::device::get_devices(sycl::info::device_type::gpu).at(0),
                                sycl::property_list{sycl::property::queue::in_order{}});
        } else {
            queue = sycl::queue(sycl::cpu_selector_v, sycl::property_list{sycl::property::queue::in_order{}});
        }
    }
    void TearDown() override { control::reset(); }

    // Draws the triangles over `g` (width × height) with render<DepthTest, true, true, false>.
    template <bool DepthTest>
    void draw(std::vector<Vector> v, std::vector<Triangle> t, int width, int height, Grids& g) {
        MeshRasterizer::Parameters p{};
        p.width = width;
        p.height = height;
        usm_ptr<Vector, 1> vertices(sycl::range<1>(v.size()), queue, v.data(), false, false);
        usm_ptr<Triangle, 1> triangles(sycl::range<1>(t.size()), queue, t.data(), false, true);
        MeshRasterizer r(handle_from_queue(&queue), g.heights.data(), g.ids.data(), p, vertices, triangles, false,
                         nullptr, callbacks_copy);
        r.template render<DepthTest, true, true, false>(mesh_rasterizer::default_max_side);
    }

    sycl::queue queue;
    HostCallbacks callbacks_copy{};
};

class MeshRender : public MeshRenderFixture, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override { use_device(GetParam()); }
};

// Boxes of 2^28 cells: one item per cell on a graphics processor is too slow for a test.
class MeshRenderCpu : public MeshRenderFixture {
protected:
    void SetUp() override { use_device(false); }
};

Grids filled(int cells, float height, float id) {
    return {std::vector<float>(cells, height), std::vector<float>(cells, id)};
}

// A triangle whose box reaches 2^28 cells is not drawn; one cell less in height, it is.
TEST_F(MeshRenderCpu, TrianglesAtTheCapAreNotDrawn) {
    for (float bottom : {16382.0f, 16383.0f}) {
        Grids g = filled(16, 0.0f, -1.0f);
        draw<true>({{0, 0, 1, 0}, {16383, 0, 1, 0}, {0, bottom, 1, 0}}, {{{0, 1, 2}, 0}}, 4, 4, g);
        EXPECT_EQ(g.heights[5], bottom == 16382.0f ? 1.0f : 0.0f) << bottom;
        EXPECT_EQ(g.ids[5], bottom == 16382.0f ? mesh_rasterizer::triangle_random_id(0) : -1.0f) << bottom;
    }
}

// Two overlapping triangles with the depth test, partly outside the grid: each cell keeps the
// largest height, a cell already higher keeps its height and id, the rest stays untouched.
TEST_P(MeshRender, DepthTestKeepsTheHighest) {
    const int w = 12, h = 10;
    Grids g = filled(w * h, -5.0f, 9.0f);
    g.heights[3 * w + 3] = 100.0f;
    const std::vector<Vector> v = {{-4, -4, 1, 0}, {16, -4, 1, 0}, {-4, 16, 1, 0},   // flat at 1
                                   {0, 0, 2, 0},   {8, 0, 2, 0},   {0, 8, 2, 0}};   // flat at 2
    draw<true>(v, {{{0, 1, 2}, 0}, {{3, 4, 5}, 0}}, w, h, g);
    const float id0 = mesh_rasterizer::triangle_random_id(0), id1 = mesh_rasterizer::triangle_random_id(1);
    EXPECT_EQ(g.heights[3 * w + 3], 100.0f);
    EXPECT_EQ(g.ids[3 * w + 3], 9.0f);
    EXPECT_EQ(g.heights[1 * w + 1], 2.0f);
    EXPECT_EQ(g.ids[1 * w + 1], id1);
    EXPECT_EQ(g.heights[1 * w + 9], 1.0f);
    EXPECT_EQ(g.ids[1 * w + 9], id0);
    EXPECT_EQ(g.heights[9 * w + 11], -5.0f);  // beyond the first triangle's hypotenuse
    EXPECT_EQ(g.ids[9 * w + 11], 9.0f);
    // Without the depth test the later store wins whatever the grid held.
    Grids plain = filled(w * h, 100.0f, 9.0f);
    draw<false>({{0, 0, 1, 0}, {8, 0, 1, 0}, {0, 8, 1, 0}}, {{{0, 1, 2}, 0}}, w, h, plain);
    EXPECT_EQ(plain.heights[w + 1], 1.0f);
    EXPECT_EQ(plain.ids[w + 1], id0);
}

TEST_P(MeshRender, NoTrianglesDrawNothing) {
    Grids g = filled(20, 3.0f, 4.0f);
    draw<true>({{0, 0, 9, 0}}, {}, 5, 4, g);
    EXPECT_EQ(g.heights, std::vector<float>(20, 3.0f));
    EXPECT_EQ(g.ids, std::vector<float>(20, 4.0f));
}

// Empty: all zeros; one vertex: its coordinates twice; a shared z: equal z bounds.
TEST_P(MeshRender, BoundingBox) {
    struct Case {
        std::vector<Vector> v;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {{}, {0, 0, 0, 0, 0, 0}},
        {{{1.5f, -2, 3, 0}}, {1.5f, 1.5f, -2, -2, 3, 3}},
        {{{1, 2, 7, 0}, {-3, 9, 7, 0}, {4, -1, 7, 0}}, {-3, 4, -1, 9, 7, 7}},
    };
    for (const Case& c : cases) {
        std::vector<Vector> v = c.v;
        usm_ptr<Vector, 1> vertices(sycl::range<1>(v.size()), queue, v.data(), false, false);
        std::vector<float> box(6, -1.0f);
        mesh_rasterizer::compute_bounding_box(vertices, queue, box[0], box[1], box[2], box[3], box[4], box[5]);
        EXPECT_EQ(box, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, MeshRender, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "SimulatedGpu" : "Cpu"; });

}  // namespace
