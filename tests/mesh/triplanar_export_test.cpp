// MeshRasterizer_RenderMeshWithTriplanarDisplacement through the real shared library.
#include "float_bits.hpp"
#include "mesh_test_host.hpp"

#include "mesh/triplanar_reference.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using mesh_test::budget;
using mesh_test::HostMesh;
using mesh_test::parameters;
using test_host::recorded;

auto render_displaced() {
    static const auto f = test_host::library_export<decltype(&::MeshRasterizer_RenderMeshWithTriplanarDisplacement)>(
        "MeshRasterizer_RenderMeshWithTriplanarDisplacement");
    return f;
}

// Uniform maps: 1 in the x–y map, 2 in the x–z map, 4 in the y–z map.
struct Maps {
    std::vector<float> xy, xz, yz;
    explicit Maps(std::size_t cells) : xy(cells, 1.0f), xz(cells, 2.0f), yz(cells, 4.0f) {}
};

// A flat square over the middle of the grid (x and y from 0.25 to 0.75) at height 0.25 (grid
// widths), normals as given.
HostMesh flat_square(float nx, float ny, float nz) {
    HostMesh m = mesh_test::normalised_grid(5, [](float, float) { return 0.25f; });
    for (auto& v : m.vertices) {
        v.x = 0.25f + 0.5f * v.x;
        v.y = 0.25f + 0.5f * v.y;
    }
    for (auto& n : m.normals) n = {nx, ny, nz, 0.0f};
    return m;
}

class TriplanarExport : public mesh_test::QueueTest {
protected:
    ExportStatus run(const HostMesh& mesh, MeshRasterizerParameters& p, std::vector<float>& heights, const Maps& maps,
                     QueueHandle on = nullptr) {
        const MeshRasterizerMesh m = mesh.record();
        const HostCallbacks callbacks = test_host::recording_callbacks();
        return render_displaced()(on != nullptr ? on : queue, &m, heights.data(), const_cast<float*>(maps.xy.data()),
                                  const_cast<float*>(maps.xz.data()), const_cast<float*>(maps.yz.data()), &p,
                                  &callbacks);
    }
};

// Where the square lands and how high, for each way of pushing and each normal: the height in
// units of width × height_scale (0.25 / 0.5 = 0.5 unpushed), and the shift of its left edge in
// cells.
TEST_F(TriplanarExport, BothVariantsPushAsTheirNormalsSay) {
    struct Case {
        const char* name;
        std::uint8_t horizontal;
        float nx, nz;
        float height;     // of the covered cells
        int left_column;  // first covered column in row 16
    };
    // Grid 32 × 32, height_scale 0.5, displacement_scale 0.125, bias 0: an x normal reads map_yz
    // (4) and moves by 0.5 grid widths = 16 cells; a z normal reads map_xy (1): 0.125 widths.
    const Case cases[] = {
        {"along z", 0, 0.0f, 1.0f, (0.25f + 0.125f) / 0.5f, 8},
        {"along z, length 2", 0, 0.0f, 2.0f, (0.25f + 2.0f * 0.125f) / 0.5f, 8},
        {"horizontal, no horizontal part", 1, 0.0f, 1.0f, 0.25f / 0.5f, 8},
        {"along x", 0, 0.5f, 0.0f, 0.25f / 0.5f, 8 + 8},
        {"horizontal along x, any length", 1, 0.5f, 0.0f, 0.25f / 0.5f, 8 + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshRasterizerParameters p = parameters(32, 32);
        p.height_scale = 0.5f;
        p.displacement_scale = 0.125f;
        p.displacement_mode = c.horizontal;
        std::vector<float> heights(32 * 32, -1.0f);
        ASSERT_EQ(run(flat_square(c.nx, 0.0f, c.nz), p, heights, Maps(32 * 32)), ORVO_STATUS_OK);
        int first = -1;
        for (int x = 0; x < 32 && first < 0; ++x)
            if (heights[16 * 32 + x] != -1.0f) first = x;
        EXPECT_EQ(first, c.left_column);
        EXPECT_NEAR(heights[16 * 32 + c.left_column + 4], c.height, 1e-5f);
    }
    EXPECT_EQ(recorded().front(), "reserved " + budget);
}

// A zero normal: no weight, so d = bias × scale, and no movement either way.
TEST_F(TriplanarExport, ZeroNormalsStayPut) {
    for (std::uint8_t horizontal : {0, 1}) {
        MeshRasterizerParameters p = parameters(16, 16);
        p.displacement_bias = 3.0f;
        p.displacement_scale = 0.5f;
        p.displacement_mode = horizontal;
        std::vector<float> heights(16 * 16, -1.0f);
        ASSERT_EQ(run(flat_square(0.0f, 0.0f, 0.0f), p, heights, Maps(16 * 16)), ORVO_STATUS_OK);
        EXPECT_NEAR(heights[8 * 16 + 8], 0.25f, 1e-6f);
        EXPECT_EQ(heights[8 * 16 + 3], -1.0f);
        EXPECT_NE(heights[8 * 16 + 4], -1.0f);
    }
}

// Higher cells keep their values, and triangles facing away draw nothing.
TEST_F(TriplanarExport, KeepsHigherCellsAndSkipsTrianglesFacingAway) {
    MeshRasterizerParameters p = parameters(16, 16);
    std::vector<float> heights(16 * 16, -1.0f);
    heights[8 * 16 + 8] = 5.0f;
    ASSERT_EQ(run(flat_square(0, 0, 1), p, heights, Maps(16 * 16)), ORVO_STATUS_OK);
    EXPECT_EQ(heights[8 * 16 + 8], 5.0f);
    EXPECT_NEAR(heights[8 * 16 + 9], 0.25f, 1e-6f);

    HostMesh reversed = flat_square(0, 0, 1);
    for (auto& t : reversed.triangles) std::swap(t.vertex[1], t.vertex[2]);
    std::vector<float> untouched(16 * 16, -1.0f);
    ASSERT_EQ(run(reversed, p, untouched, Maps(16 * 16)), ORVO_STATUS_OK);
    EXPECT_EQ(untouched, std::vector<float>(16 * 16, -1.0f));
}

// Supersampled: the 2 × 2 mean of the doubled grid; cells no triangle reached come back exactly,
// and the record's width and height are left doubled.
TEST_F(TriplanarExport, SupersamplingAveragesDownAndDoublesTheRecord) {
    std::vector<float> input(20 * 20);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = -1.0f - 0.01f * static_cast<float>(i % 13);
    MeshRasterizerParameters plain = parameters(20, 20), doubled = plain;
    doubled.supersample = 1;
    std::vector<float> once = input, twice = input;
    ASSERT_EQ(run(flat_square(0, 0, 1), plain, once, Maps(20 * 20)), ORVO_STATUS_OK);
    ASSERT_EQ(run(flat_square(0, 0, 1), doubled, twice, Maps(20 * 20)), ORVO_STATUS_OK);
    EXPECT_EQ(doubled.width, 40);
    EXPECT_EQ(doubled.height, 40);
    EXPECT_EQ(plain.width, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * 20 + x;
            if (x < 4 || x > 15 || y < 4 || y > 15) {
                EXPECT_EQ(float_bits(twice[i]), float_bits(input[i])) << x << " " << y;
            } else if (x > 5 && x < 14 && y > 5 && y < 14) {
                EXPECT_NEAR(twice[i], 0.25f, 1e-6f) << x << " " << y;
                EXPECT_NEAR(once[i], 0.25f, 1e-6f) << x << " " << y;
            }
        }
}

// The group form on simulated graphics processors, for several sub-group lists (none, a zero
// entry, several, one beyond the largest work-group), writes the host processor's bits.
TEST_F(TriplanarExport, GroupFormMatchesTheHostProcessor) {
    HostMesh mesh = mesh_test::normalised_grid(9, [](float x, float y) { return 0.1f * std::sin(6.0f * x) * std::cos(5.0f * y); });
    for (std::size_t i = 0; i < mesh.normals.size(); ++i)
        mesh.normals[i] = {0.3f * std::cos(static_cast<float>(i)), 0.2f, 1.0f, 0.0f};
    Maps maps(24 * 20);
    for (std::size_t i = 0; i < maps.xy.size(); ++i) maps.xy[i] = 0.01f * static_cast<float>(i % 17);
    MeshRasterizerParameters base = parameters(24, 20);
    base.displacement_scale = 0.05f;
    std::vector<float> input(24 * 20, -0.5f);
    std::vector<float> on_cpu = input;
    MeshRasterizerParameters p = base;
    ASSERT_EQ(run(mesh, p, on_cpu, maps), ORVO_STATUS_OK);
    ASSERT_NE(on_cpu, input);
    struct Device {
        std::vector<std::size_t> sub_groups;
        std::size_t largest_group;
    };
    for (const Device& d : {Device{{32}, 1024}, Device{{8, 16}, 1024}, Device{{}, 1024}, Device{{0}, 1024},
                            Device{{4096}, 48}, Device{{1}, 1024}}) {
        SCOPED_TRACE(d.sub_groups.empty() ? 0 : d.sub_groups.back());
        sycl::queue gpu = graphics_queue(d.sub_groups, d.largest_group);
        std::vector<float> on_gpu = input;
        p = base;
        ASSERT_EQ(run(mesh, p, on_gpu, maps, &gpu), ORVO_STATUS_OK);
        EXPECT_EQ(float_bits(on_gpu), float_bits(on_cpu));
    }
}

// A rolling mesh with tilted normals over varying maps: the plain loops' heights bit for bit, for
// both ways of pushing.
TEST_F(TriplanarExport, MatchesThePlainLoops) {
    const int w = 40, h = 32;
    HostMesh mesh =
        mesh_test::normalised_grid(11, [](float x, float y) { return 0.2f + 0.1f * std::sin(7.0f * x) * std::cos(4.0f * y); });
    for (std::size_t i = 0; i < mesh.normals.size(); ++i)
        mesh.normals[i] = {0.4f * std::sin(static_cast<float>(i)), 0.3f * std::cos(static_cast<float>(i)), 1.0f, 0.0f};
    Maps maps(w * h);
    for (std::size_t i = 0; i < maps.xy.size(); ++i) {
        maps.xy[i] = std::sin(0.05f * static_cast<float>(i));
        maps.xz[i] = 0.02f * static_cast<float>(i % 23);
        maps.yz[i] = std::cos(0.11f * static_cast<float>(i));
    }
    std::vector<float> input(w * h);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = 0.1f * std::cos(0.07f * static_cast<float>(i));
    for (std::uint8_t horizontal : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(horizontal));
        MeshRasterizerParameters p = parameters(w, h);
        p.height_scale = 0.4f;
        p.displacement_scale = 0.03f;
        p.displacement_bias = -0.2f;
        p.displacement_mode = horizontal;
        std::vector<float> library = input, loops = input;
        ASSERT_EQ(run(mesh, p, library, maps), ORVO_STATUS_OK);
        triplanar_reference::render(p, mesh.vertices, mesh.normals, mesh.triangles, maps.xy.data(), maps.xz.data(),
                                    maps.yz.data(), loops.data());
        EXPECT_EQ(float_bits(library), float_bits(loops));
        EXPECT_NE(library, input);
    }
}

// Requests the kernels cannot run: 3 before any callback, nothing written, the record as it was.
// A vertex index beyond the mesh: 3 with its message, nothing written.
TEST_F(TriplanarExport, RefusalsAndBadIndices) {
    const HostMesh good = flat_square(0, 0, 1);
    const Maps maps(16 * 16);
    std::vector<float> heights(16 * 16, -1.0f);
    const HostCallbacks callbacks = test_host::recording_callbacks();
    struct Case {
        const char* name;
        std::function<void(MeshRasterizerMesh&, MeshRasterizerParameters&, float*&, const float*&)> change;
    };
    const Case cases[] = {
        {"null mesh arrays", [](MeshRasterizerMesh& m, auto&, float*&, const float*&) { m.vertices = nullptr; }},
        {"null normals", [](MeshRasterizerMesh& m, auto&, float*&, const float*&) { m.normals = nullptr; }},
        {"null heights", [](auto&, auto&, float*& h, const float*&) { h = nullptr; }},
        {"null map", [](auto&, auto&, float*&, const float*& map) { map = nullptr; }},
        {"no width", [](auto&, MeshRasterizerParameters& p, float*&, const float*&) { p.width = 0; }},
        {"zero height scale", [](auto&, MeshRasterizerParameters& p, float*&, const float*&) { p.height_scale = 0.0f; }},
        {"infinite height scale",
         [](auto&, MeshRasterizerParameters& p, float*&, const float*&) {
             p.height_scale = std::numeric_limits<float>::infinity();
         }},
        {"doubling overflows",
         [](auto&, MeshRasterizerParameters& p, float*&, const float*&) {
             p.supersample = 1;
             p.width = 1 << 30;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshRasterizerMesh m = good.record();
        MeshRasterizerParameters p = parameters(16, 16);
        float* h = heights.data();
        const float* map = maps.xz.data();
        c.change(m, p, h, map);
        const MeshRasterizerParameters before = p;
        EXPECT_EQ(render_displaced()(queue, &m, h, const_cast<float*>(maps.xy.data()), const_cast<float*>(map),
                                     const_cast<float*>(maps.yz.data()), &p, &callbacks),
                  ORVO_STATUS_FAILURE);
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
    }
    EXPECT_EQ(recorded(), std::vector<std::string>{});
    EXPECT_EQ(render_displaced()(queue, nullptr, heights.data(), nullptr, nullptr, nullptr, nullptr, &callbacks),
              ORVO_STATUS_FAILURE);

    HostMesh bad = good;
    bad.triangles.back().vertex[2] = static_cast<std::uint32_t>(bad.vertices.size());
    MeshRasterizerParameters p = parameters(16, 16);
    p.supersample = 1;
    ASSERT_EQ(run(bad, p, heights, maps), ORVO_STATUS_FAILURE);
    ASSERT_EQ(recorded().size(), 3u);
    EXPECT_EQ(recorded()[1].rfind("error Error: triangle 31 refers to vertex 25", 0), 0u) << recorded()[1];
    EXPECT_EQ(p.width, 16);
    EXPECT_EQ(heights, std::vector<float>(16 * 16, -1.0f));
}

}  // namespace
