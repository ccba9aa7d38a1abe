// MeshRasterizer_ComputeTangentSpaceNormals through the real shared library.
#include "float_bits.hpp"
#include "mesh_test_host.hpp"

#include "mesh/tangent_space_reference.hpp"
#include "mesh/vertex_frames.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using mesh_test::budget;
using mesh_test::HostMesh;
using mesh_test::parameters;
using test_host::recorded;

// Tests the tangent-space normal bake exported by the shared library, calling it through a
// function pointer resolved once and cached in a static. Bake holds one call's status and output
// planes. TangentSpaceExport::run builds the mesh record and recording callbacks, then calls the
// export on the fixture's queue or on a given one. The tests check flat and sloped results, cells
// no triangle covers, bitwise agreement with the group form and with reference loops, and
// refusals. Each test reads the strings the callbacks recorded to see which were invoked.
auto bake_normals() {
    static const auto f = test_host::library_export<decltype(&::MeshRasterizer_ComputeTangentSpaceNormals)>(
        "MeshRasterizer_ComputeTangentSpaceNormals");
    return f;
}

// Output of one call: three normal planes and a lookup position per cell, all prefilled with -1 so
// that any cell the export never writes stands out against its expected values.
struct Bake {
    ExportStatus status = ORVO_STATUS_OK;
    std::vector<float> x, y, z;
    std::vector<MeshRasterizerLookupPosition> lookup;
    // Every buffer gets one entry per cell, so cells must equal the width × height the parameters
    // describe.
    explicit Bake(std::size_t cells) : x(cells, -1.0f), y(cells, -1.0f), z(cells, -1.0f), lookup(cells, {-1.0f, -1.0f}) {}
};

class TangentSpaceExport : public mesh_test::QueueTest {
protected:
    // The parameters are taken by value, so anything the export does to the record stays inside
    // this call.
    Bake run(const HostMesh& mesh, MeshRasterizerParameters p, const std::vector<float>& heights,
             QueueHandle on = nullptr) {
        // The output size comes from heights.size(), so heights must already hold exactly width ×
        // height values.
        Bake b(heights.size());
        const MeshRasterizerMesh m = mesh.record();
        const HostCallbacks callbacks = test_host::recording_callbacks();
        // A null queue handle means the fixture's own queue; the mesh record and callbacks live
        // only for this call.
        b.status = bake_normals()(on != nullptr ? on : queue, &m, heights.data(), b.x.data(), b.y.data(), b.z.data(),
                                  b.lookup.data(), &p, &callbacks);
        return b;
    }
};

// A flat height grid under a flat mesh at its surface: (0.5, 0.5, 1) everywhere, and the cell
// centre as lookup (clamped to W − 1 and H − 1 in the last column and row).
TEST_F(TangentSpaceExport, FlatGridUnderAFlatMeshAtItsSurface) {
    const int w = 20, h = 16;
    const float level = 0.3f;  // grid widths; with height_scale 1 the grid holds the same value
    const HostMesh mesh = mesh_test::normalised_grid(5, [&](float, float) { return level; });
    const std::vector<float> heights(w * h, level);
    const Bake b = run(mesh, parameters(w, h), heights);
    ASSERT_EQ(b.status, ORVO_STATUS_OK);
    // A successful call makes exactly three callbacks: it reserves the budget, reports progress 0
    // once and releases the same budget.
    EXPECT_EQ(recorded(), (std::vector<std::string>{"reserved " + budget, "progress 0", "released " + budget}));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            EXPECT_NEAR(b.x[i], 0.5f, 1e-6f);
            EXPECT_NEAR(b.y[i], 0.5f, 1e-6f);
            EXPECT_NEAR(b.z[i], 1.0f, 1e-6f);
            // The lookup is the cell centre, clamped in the last column: x = 19 with w = 20 gives
            // 19.5, clamped to 19.
            EXPECT_NEAR(b.lookup[i].x, std::fmin(x + 0.5f, w - 1.0f), 1e-4f) << x << " " << y;
            EXPECT_NEAR(b.lookup[i].y, std::fmin(y + 0.5f, h - 1.0f), 1e-4f) << x << " " << y;
        }
}

// Over a flat mesh, a grid rising with the column index tilts the normal against the tangent
// (normal_x below 0.5); one rising with the row index along the bitangent (normal_y above 0.5).
TEST_F(TangentSpaceExport, SlopesTurnTheEncodedNormal) {
    const int n = 24;
    const HostMesh mesh = mesh_test::normalised_grid(4, [](float, float) { return 0.5f; });
    for (bool along_rows : {false, true}) {
        SCOPED_TRACE(along_rows);
        std::vector<float> heights(n * n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) heights[y * n + x] = 0.5f + 0.01f * static_cast<float>(along_rows ? y : x);
        const Bake b = run(mesh, parameters(n, n), heights);
        ASSERT_EQ(b.status, ORVO_STATUS_OK);
        for (int y = 2; y < n - 2; ++y)
            for (int x = 2; x < n - 2; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * n + x;
                if (along_rows) {
                    EXPECT_GT(b.y[i], 0.5f) << x << " " << y;
                    EXPECT_NEAR(b.x[i], 0.5f, 1e-5f);
                } else {
                    EXPECT_LT(b.x[i], 0.5f) << x << " " << y;
                    EXPECT_NEAR(b.y[i], 0.5f, 1e-5f);
                }
                // Whichever way the slope runs, the encoded normal still points mostly out of the
                // surface.
                EXPECT_GT(b.z[i], 0.5f);
            }
    }
}

// Cells without a drawn triangle (outside the mesh, or under triangles facing away only) get
// (0.5, 0.5, 1) and their centre, whatever the grid holds there.
TEST_F(TangentSpaceExport, UncoveredCellsGetTheFlatNormalAndTheirCentre) {
    const int w = 16, h = 16;
    HostMesh mesh = mesh_test::normalised_grid(3, [](float, float) { return 0.2f; });
    // Halving every x squeezes the mesh into the left half of the grid, so columns from 9 onward
    // lie outside it.
    for (auto& v : mesh.vertices) v.x *= 0.5f;  // the left half
    // Swapping the second and third vertex reverses the winding, so triangle 0 faces away; its
    // second field is set to 0.
    mesh.triangles[0] = {{mesh.triangles[0].vertex[0], mesh.triangles[0].vertex[2], mesh.triangles[0].vertex[1]}, 0u};
    std::vector<float> heights(w * h);
    // Sine noise in the grid would show up in any uncovered cell that read it, so exact equality
    // below proves the grid was ignored there.
    for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = 0.2f + 0.05f * std::sin(0.7f * static_cast<float>(i));
    const Bake b = run(mesh, parameters(w, h), heights);
    ASSERT_EQ(b.status, ORVO_STATUS_OK);
    for (int y = 0; y < h; ++y)
        for (int x = 9; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            EXPECT_EQ(b.x[i], 0.5f);
            EXPECT_EQ(b.y[i], 0.5f);
            EXPECT_EQ(b.z[i], 1.0f);
            EXPECT_EQ(b.lookup[i].x, std::fmin(x + 0.5f, w - 1.0f));
            EXPECT_EQ(b.lookup[i].y, std::fmin(y + 0.5f, h - 1.0f));
        }
    // The first triangle (the top left corner, now facing away) leaves its cells uncovered.
    EXPECT_EQ(b.z[1 * w + 1], 1.0f);
    EXPECT_EQ(b.lookup[1 * w + 1].x, 1.5f);
    EXPECT_NE(b.z[6 * w + 6], 1.0f);
}

// The group form on a simulated graphics processor gives the host processor's bits (one thread:
// the same triangle owns each cell on shared edges), and the heights grid is never written.
TEST_F(TangentSpaceExport, GroupFormMatchesTheHostProcessor) {
    // One OpenMP thread keeps the host path deterministic, so the group form can be compared bit
    // for bit.
    omp_set_num_threads(1);
    const int w = 24, h = 20;
    const HostMesh mesh = mesh_test::normalised_grid(6, [](float x, float y) { return 0.3f + 0.05f * x * y; });
    std::vector<float> heights(w * h);
    for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = 0.3f + 0.02f * std::cos(0.3f * static_cast<float>(i));
    // A copy of the grid, kept to show after all the runs that the export only read it.
    const std::vector<float> input = heights;
    const Bake on_cpu = run(mesh, parameters(w, h), heights);
    ASSERT_EQ(on_cpu.status, ORVO_STATUS_OK);
    // Three devices: a single sub-group size, an empty list and two sizes.
    for (const std::vector<std::size_t>& sub_groups : std::vector<std::vector<std::size_t>>{{32}, {}, {16, 64}}) {
        sycl::queue gpu = graphics_queue(sub_groups);
        const Bake on_gpu = run(mesh, parameters(w, h), heights, &gpu);
        ASSERT_EQ(on_gpu.status, ORVO_STATUS_OK);
        EXPECT_EQ(float_bits(on_gpu.x), float_bits(on_cpu.x));
        EXPECT_EQ(float_bits(on_gpu.y), float_bits(on_cpu.y));
        EXPECT_EQ(float_bits(on_gpu.z), float_bits(on_cpu.z));
        for (std::size_t i = 0; i < on_cpu.lookup.size(); ++i) {
            EXPECT_EQ(float_bits(on_gpu.lookup[i].x), float_bits(on_cpu.lookup[i].x)) << i;
            EXPECT_EQ(float_bits(on_gpu.lookup[i].y), float_bits(on_cpu.lookup[i].y)) << i;
        }
    }
    EXPECT_EQ(float_bits(heights), float_bits(input));
}

// A rolling mesh over a rolling grid, on one thread: the plain loops' outputs bit for bit.
TEST_F(TangentSpaceExport, MatchesThePlainLoopsOnOneThread) {
    omp_set_num_threads(1);
    const int w = 32, h = 28;
    const HostMesh mesh =
        mesh_test::normalised_grid(7, [](float x, float y) { return 0.3f + 0.08f * std::sin(5.0f * x) * std::cos(3.0f * y); });
    std::vector<float> heights(w * h);
    for (std::size_t i = 0; i < heights.size(); ++i)
        heights[i] = 0.3f + 0.03f * std::sin(0.21f * static_cast<float>(i % w)) * std::cos(0.17f * static_cast<float>(i / w));
    MeshRasterizerParameters p = parameters(w, h);
    // A height scale other than 1 makes both sides apply the scale.
    p.height_scale = 0.8f;
    const Bake library = run(mesh, p, heights);
    ASSERT_EQ(library.status, ORVO_STATUS_OK);
    // The reference loops take per-vertex normals and tangents, computed here from positions and
    // triangles alone.
    const VertexFrames frames =
        compute_vertex_normals_and_tangents(&mesh.vertices[0].x, mesh.vertices.size(), &mesh.triangles[0].vertex[0],
                                            mesh.triangles.size());
    Bake loops(heights.size());
    tangent_space_reference::bake(p, mesh.vertices, mesh.triangles, frames.normals, frames.tangents, heights.data(),
                                  loops.x.data(), loops.y.data(), loops.z.data(), loops.lookup.data());
    // Comparing bit patterns rather than floats makes any difference fail, down to the last bit
    // and the sign of zero.
    EXPECT_EQ(float_bits(library.x), float_bits(loops.x));
    EXPECT_EQ(float_bits(library.y), float_bits(loops.y));
    EXPECT_EQ(float_bits(library.z), float_bits(loops.z));
    for (std::size_t i = 0; i < loops.lookup.size(); ++i) {
        EXPECT_EQ(float_bits(library.lookup[i].x), float_bits(loops.lookup[i].x)) << i;
        EXPECT_EQ(float_bits(library.lookup[i].y), float_bits(loops.lookup[i].y)) << i;
    }
}

// Each refused call swaps exactly one argument for a null pointer or an invalid record, and
// refusals must fail before any callback fires.
TEST_F(TangentSpaceExport, RefusalsAndBadIndices) {
    const HostMesh good = mesh_test::normalised_grid(3, [](float, float) { return 0.2f; });
    const std::vector<float> heights(8 * 8, 0.2f);
    Bake b(8 * 8);
    const HostCallbacks callbacks = test_host::recording_callbacks();
    const MeshRasterizerMesh m = good.record();
    MeshRasterizerMesh no_vertices = m;
    no_vertices.vertices = nullptr;
    // flat gets a NaN height scale and wide a negative width; p stays valid.
    MeshRasterizerParameters p = parameters(8, 8), flat = p, wide = p;
    flat.height_scale = std::numeric_limits<float>::quiet_NaN();
    wide.width = -3;
    const auto call = [&](const MeshRasterizerMesh* mesh, const float* h, float* x, MeshRasterizerLookupPosition* l,
                          MeshRasterizerParameters* record) {
        // The y and z planes are always valid; only the mesh, heights, x plane, lookup and record
        // vary.
        return bake_normals()(queue, mesh, h, x, b.y.data(), b.z.data(), l, record, &callbacks);
    };
    EXPECT_EQ(call(nullptr, heights.data(), b.x.data(), b.lookup.data(), &p), ORVO_STATUS_FAILURE);
    EXPECT_EQ(call(&no_vertices, heights.data(), b.x.data(), b.lookup.data(), &p), ORVO_STATUS_FAILURE);
    EXPECT_EQ(call(&m, nullptr, b.x.data(), b.lookup.data(), &p), ORVO_STATUS_FAILURE);
    EXPECT_EQ(call(&m, heights.data(), nullptr, b.lookup.data(), &p), ORVO_STATUS_FAILURE);
    EXPECT_EQ(call(&m, heights.data(), b.x.data(), nullptr, &p), ORVO_STATUS_FAILURE);
    EXPECT_EQ(call(&m, heights.data(), b.x.data(), b.lookup.data(), nullptr), ORVO_STATUS_FAILURE);
    EXPECT_EQ(call(&m, heights.data(), b.x.data(), b.lookup.data(), &flat), ORVO_STATUS_FAILURE);
    EXPECT_EQ(call(&m, heights.data(), b.x.data(), b.lookup.data(), &wide), ORVO_STATUS_FAILURE);
    // Nothing was recorded, so every refusal returned before reserving the budget or reporting
    // anything.
    EXPECT_EQ(recorded(), std::vector<std::string>{});
    // Normals are not read: a mesh without them is fine.
    EXPECT_EQ(call(&m, heights.data(), b.x.data(), b.lookup.data(), &p), ORVO_STATUS_OK);

    HostMesh bad = good;
    // Vertex index 1000 lies beyond the mesh's vertices, which only the call itself can detect.
    bad.triangles[2].vertex[0] = 1000;
    // Clearing the log leaves only this call's entries to count.
    recorded().clear();
    EXPECT_EQ(run(bad, p, heights).status, ORVO_STATUS_FAILURE);
    // A failing run still makes three callbacks, and the middle one carries the error text; rfind
    // at position 0 checks it as a prefix.
    ASSERT_EQ(recorded().size(), 3u);
    EXPECT_EQ(recorded()[1].rfind("error Error: triangle 2 refers to vertex 1000", 0), 0u) << recorded()[1];
}

}  // namespace
