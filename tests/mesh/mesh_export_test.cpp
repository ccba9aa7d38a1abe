// MeshRasterizer_RenderMesh through the real shared library, as a host calls it.
#include "float_bits.hpp"
#include "host_library.hpp"
#include "mesh_test_host.hpp"

#include "mesh/mesh_records.hpp"
#include "mesh/triangle_cell.hpp"
#include "mesh/mesh_reference.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using mesh_rasterizer::Triangle;
using mesh_rasterizer::Vector;
using test_host::recorded;
namespace control = hostsycl::control;

using mesh_test::budget;

auto render_mesh() {
    static const auto f = test_host::library_export<decltype(&::MeshRasterizer_RenderMesh)>("MeshRasterizer_RenderMesh");
    return f;
}

using mesh_test::HostMesh;

// A flat square of side 1 at height 0 made of four triangles around its centre: 0 left (x < y
// and x < 1 − y), 1 top (small y), 2 right, 3 bottom.
HostMesh flat_fan() {
    return {{{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}},
            {{{0, 4, 3}, 0}, {{0, 1, 4}, 0}, {{1, 2, 4}, 0}, {{2, 3, 4}, 0}}};
}

// A flat rectangle twice as long in x as in y, at height 0.
HostMesh flat_rectangle() {
    return {{{0, 0, 0, 0}, {2, 0, 0, 0}, {2, 1, 0, 0}, {0, 1, 0, 0}}, {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}}};
}

// A rolling surface of n × n vertices, two triangles per quad, with some triangles given twice.
HostMesh rolling_surface(int n) {
    HostMesh m;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            m.vertices.push_back({static_cast<float>(x) * 1.3f, static_cast<float>(y) * 0.9f,
                                  std::sin(0.7f * x) * std::cos(0.4f * y) + 0.05f * x, 0});
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const auto i = static_cast<std::uint32_t>(y * n + x), r = i + 1, d = i + static_cast<std::uint32_t>(n);
            m.triangles.push_back({{i, r, d}, 0});
            m.triangles.push_back({{r, d + 1, d}, 0});
        }
    return m;
}

using mesh_test::parameters;

struct Result {
    ExportStatus status;
    std::vector<float> heights, ids;
    MeshRasterizerParameters record;
};

class MeshExport : public mesh_test::QueueTest {
protected:
    // Runs the export over copies of the grids (`with_ids` false: a null second output).
    Result run(const HostMesh& mesh, const MeshRasterizerParameters& p, float height_fill = 0.0f, float id_fill = -1.0f,
               bool with_ids = true) {
        const std::size_t cells = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
        return run_on(mesh, p, std::vector<float>(cells, height_fill), std::vector<float>(cells, id_fill), with_ids);
    }
    Result run_on(const HostMesh& mesh, const MeshRasterizerParameters& p, std::vector<float> heights,
                  std::vector<float> ids, bool with_ids = true, QueueHandle on = nullptr) {
        Result r{0, std::move(heights), std::move(ids), p};
        const MeshRasterizerMesh m = mesh.record();
        r.status = render_mesh()(on != nullptr ? on : queue, &m, r.heights.data(), with_ids ? r.ids.data() : nullptr,
                                 &r.record, &callbacks);
        return r;
    }
};

// Which fan triangle covers the centre of cell (x, y) of a fan fitted to the whole n × n grid,
// or -1 within a cell of a shared edge or outside.
int fan_triangle_at(int x, int y, int n) {
    const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(n);
    const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(n);
    const float margin = 1.5f / static_cast<float>(n);
    if (std::fabs(u - v) < margin || std::fabs(u + v - 1.0f) < margin) return -1;
    if (u < v) return u < 1.0f - v ? 0 : 3;
    return u < 1.0f - v ? 1 : 2;
}

// A flat mesh gives its exact height everywhere it covers (for a power of two: the weights sum
// to exactly 1, but w·z + (u·z + v·z) rounds for other heights) and each triangle's id away from the
// shared edges; cells already higher keep height and id; the callbacks are the budget, progress
// 0 and the release. The host's vertices are left as they were.
TEST_F(MeshExport, FlatMeshGivesItsHeightAndTriangleIds) {
    const int n = 32;
    const HostMesh mesh = flat_fan();
    MeshRasterizerParameters p = parameters(n, n);
    p.height_offset = 0.5f;
    std::vector<float> heights(n * n, 0.0f), ids(n * n, -1.0f);
    for (int i = 0; i < n * n; i += 7) {
        heights[i] = 2.0f;
        ids[i] = 7.0f;
    }
    const Result r = run_on(mesh, p, heights, ids);
    ASSERT_EQ(r.status, ORVO_STATUS_OK);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"reserved " + budget, "progress 0", "released " + budget}));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int i = y * n + x;
            if (heights[i] == 2.0f) {
                ASSERT_EQ(r.heights[i], 2.0f) << x << ", " << y;
                ASSERT_EQ(r.ids[i], 7.0f) << x << ", " << y;
                continue;
            }
            ASSERT_EQ(r.heights[i], 1.0f) << x << ", " << y;
            const int t = fan_triangle_at(x, y, n);
            if (t >= 0) {
                ASSERT_EQ(r.ids[i], mesh_rasterizer::triangle_random_id(static_cast<std::uint32_t>(t))) << x << ", " << y;
            }
        }
    EXPECT_EQ(r.record.width, n);
    const HostMesh fresh = flat_fan();
    EXPECT_EQ(std::memcmp(mesh.vertices.data(), fresh.vertices.data(), mesh.vertices.size() * sizeof(Vector)), 0);
}

// The fit, rotation, zoom and offsets, seen in the cells a flat 2 × 1 rectangle covers on a
// 32 × 32 grid, and the height it lies at.
TEST_F(MeshExport, PlacementOfTheMesh) {
    struct Case {
        const char* name;
        std::function<void(MeshRasterizerParameters&)> set;
        int x0, x1, y0, y1;  // covered columns [x0, x1), rows [y0, y1)
        float height;
    };
    const Case cases[] = {
        {"x extent decides the fit", [](MeshRasterizerParameters&) {}, 0, 32, 8, 24, 0.5f},
        {"rotation_z 90 swaps x and y", [](MeshRasterizerParameters& p) { p.rotation_z = 90.0f; }, 8, 24, 0, 32, 0.5f},
        {"zoom", [](MeshRasterizerParameters& p) { p.zoom = 0.5f; }, 8, 24, 12, 20, 0.5f},
        {"offset_x in widths", [](MeshRasterizerParameters& p) { p.zoom = 0.5f; p.offset_x = 0.25f; }, 16, 32, 12, 20, 0.5f},
        {"offset_y in heights, subtracted", [](MeshRasterizerParameters& p) { p.zoom = 0.5f; p.offset_y = 0.25f; }, 8, 24, 4, 12, 0.5f},
        {"height_offset", [](MeshRasterizerParameters& p) { p.height_offset = -0.25f; }, 0, 32, 8, 24, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshRasterizerParameters p = parameters(32, 32);
        c.set(p);
        const Result r = run(flat_rectangle(), p, -1.0f);
        ASSERT_EQ(r.status, ORVO_STATUS_OK);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                ASSERT_EQ(r.heights[y * 32 + x], inside ? c.height : -1.0f) << x << ", " << y;
            }
    }
}

// rotation_y turns the other way: a positive angle tilts the flat mesh down towards +x.
// drop_to_ground: the lowest point lands on height_offset.
TEST_F(MeshExport, TiltAndDrop) {
    MeshRasterizerParameters p = parameters(32, 32);
    p.rotation_y = 30.0f;
    Result r = run(flat_rectangle(), p, -1.0f);
    ASSERT_EQ(r.status, ORVO_STATUS_OK);
    EXPECT_GT(r.heights[16 * 32 + 4], 0.5f);
    EXPECT_LT(r.heights[16 * 32 + 27], 0.5f);

    p.drop_to_ground = 1;
    p.height_offset = 0.125f;
    r = run(flat_rectangle(), p, -1.0f);
    ASSERT_EQ(r.status, ORVO_STATUS_OK);
    float lowest = 10.0f;
    for (float h : r.heights)
        if (h != -1.0f) lowest = std::fmin(lowest, h);
    // Heights fall by tan 30° / 32 ≈ 0.018 per column; the lowest cell centre is half a cell in.
    EXPECT_GE(lowest, 0.125f);
    EXPECT_LT(lowest, 0.125f + 0.02f);
}

// Heights bit for bit as the plain loops over triangles, rotated and offset, on many threads;
// on one thread the ids too (contested cells are then settled in the same order).
TEST_F(MeshExport, MatchesThePlainLoops) {
    const HostMesh mesh = rolling_surface(24);
    MeshRasterizerParameters p = parameters(96, 80);
    p.rotation_x = 10.0f;
    p.rotation_y = -20.0f;
    p.rotation_z = 35.0f;
    p.zoom = 1.1f;
    p.offset_x = 0.05f;
    p.height_scale = 0.3f;
    for (int threads : {8, 1}) {
        SCOPED_TRACE(threads);
        omp_set_num_threads(threads);
        std::vector<float> heights(96 * 80), ids(96 * 80, -1.0f);
        for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = 0.2f * std::sin(0.05f * static_cast<float>(i));
        const Result r = run_on(mesh, p, heights, ids);
        ASSERT_EQ(r.status, ORVO_STATUS_OK);
        mesh_reference::render_mesh(p, mesh.vertices, mesh.triangles, heights.data(), ids.data());
        EXPECT_EQ(float_bits(r.heights), float_bits(heights));
        if (threads == 1) {
            EXPECT_EQ(float_bits(r.ids), float_bits(ids));
        }
        EXPECT_NE(r.heights, std::vector<float>(96 * 80, 0.0f));
    }
}

// With supersampling: cells no triangle reaches come back bit for bit, fully covered cells hold
// the mesh's height and their triangle's id, the record is left doubled; the same without ids.
TEST_F(MeshExport, SupersamplingKeepsUncoveredCells) {
    const int n = 24;
    MeshRasterizerParameters p = parameters(n, n);
    p.zoom = 0.5f;
    p.supersample = 1;
    std::vector<float> heights(n * n), ids(n * n);
    for (int i = 0; i < n * n; ++i) {
        heights[i] = -0.3f + 0.001f * static_cast<float>((i * 37) % 101);
        ids[i] = 1e30f * static_cast<float>(i % 3);
    }
    for (bool with_ids : {true, false}) {
        SCOPED_TRACE(with_ids);
        const Result r = run_on(flat_fan(), p, heights, ids, with_ids);
        ASSERT_EQ(r.status, ORVO_STATUS_OK);
        EXPECT_EQ(r.record.width, 2 * n);
        EXPECT_EQ(r.record.height, 2 * n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const int i = y * n + x;
                const bool outside = x < 5 || x > 18 || y < 5 || y > 18;
                const bool inside = x >= 7 && x <= 16 && y >= 7 && y <= 16;
                if (outside) {
                    ASSERT_TRUE(same_bits(heights[i], r.heights[i])) << x << ", " << y;
                    ASSERT_TRUE(same_bits(ids[i], r.ids[i])) << x << ", " << y;
                } else if (inside) {
                    ASSERT_EQ(r.heights[i], 0.5f) << x << ", " << y;
                }
                if (!with_ids) {
                    ASSERT_TRUE(same_bits(ids[i], r.ids[i]));
                }
            }
        // The middle of the left triangle's region, fully covered by it alone.
        if (with_ids) {
            EXPECT_EQ(r.ids[12 * n + 8], mesh_rasterizer::triangle_random_id(0));
        }
    }
}

// Meshes that draw nothing leave the grids bit for bit, also with supersampling (which still
// doubles the record): no triangles, and all vertices at one point (every extent zero: the scale
// is infinite and the placed vertices are not numbers, whose boxes stay defined).
TEST_F(MeshExport, MeshesThatDrawNothingLeaveTheGrids) {
    HostMesh empty = flat_fan();
    empty.triangles.clear();
    HostMesh point = flat_fan();
    for (Vector& v : point.vertices) v = {3, 4, 5, 0};
    for (const HostMesh* mesh : {&empty, &point})
        for (std::uint8_t s : {0, 1}) {
            SCOPED_TRACE(static_cast<int>(s));
            MeshRasterizerParameters p = parameters(10, 6);
            p.supersample = s;
            std::vector<float> heights(60), ids(60);
            for (int i = 0; i < 60; ++i) {
                heights[i] = 0.37f * static_cast<float>(i) - 5.0f;
                ids[i] = 1.0f / static_cast<float>(i + 3);
            }
            const Result r = run_on(*mesh, p, heights, ids);
            ASSERT_EQ(r.status, ORVO_STATUS_OK);
            EXPECT_EQ(float_bits(r.heights), float_bits(heights));
            EXPECT_EQ(float_bits(r.ids), float_bits(ids));
            EXPECT_EQ(r.record.width, s ? 20 : 10);
        }
}

// Entries at only 4-byte alignment are read word by word.
TEST_F(MeshExport, UnalignedHostArrays) {
    const HostMesh mesh = flat_fan();
    std::vector<float> vertex_words(1 + 4 * mesh.vertices.size());
    std::vector<std::uint32_t> triangle_words(1 + 4 * mesh.triangles.size());
    std::memcpy(vertex_words.data() + 1, mesh.vertices.data(), mesh.vertices.size() * sizeof(Vector));
    std::memcpy(triangle_words.data() + 1, mesh.triangles.data(), mesh.triangles.size() * sizeof(Triangle));
    MeshRasterizerMesh m = mesh.record();
    m.vertices = reinterpret_cast<const Vector*>(vertex_words.data() + 1);
    m.triangles = reinterpret_cast<const Triangle*>(triangle_words.data() + 1);
    MeshRasterizerParameters p = parameters(16, 16);
    std::vector<float> heights(256, 0.0f);
    EXPECT_EQ(render_mesh()(queue, &m, heights.data(), nullptr, &p, nullptr), ORVO_STATUS_OK);
    EXPECT_EQ(heights, std::vector<float>(256, 0.5f));
}

// Requests refused before anything is announced, and a bad vertex index refused inside the frame
// before anything is written or the record doubled.
TEST_F(MeshExport, RefusalsAndBadIndices) {
    const HostMesh mesh = flat_fan();
    std::vector<float> heights(64, 1.5f), ids(64, 2.5f);
    struct Case {
        const char* name;
        std::function<void(MeshRasterizerMesh&, MeshRasterizerParameters&)> set;
        ExportStatus status;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"null vertices", [](MeshRasterizerMesh& m, MeshRasterizerParameters&) { m.vertices = nullptr; }, 3},
        {"null triangles", [](MeshRasterizerMesh& m, MeshRasterizerParameters&) { m.triangles = nullptr; }, 3},
        {"width 0", [](MeshRasterizerMesh&, MeshRasterizerParameters& p) { p.width = 0; }, 3},
        {"height -1", [](MeshRasterizerMesh&, MeshRasterizerParameters& p) { p.height = -1; }, 3},
        {"doubling overflows", [](MeshRasterizerMesh&, MeshRasterizerParameters& p) { p.supersample = 1; p.width = 1 << 30; }, 3},
        {"height_scale 0", [](MeshRasterizerMesh&, MeshRasterizerParameters& p) { p.height_scale = 0.0f; }, 3},
        {"height_scale NaN", [=](MeshRasterizerMesh&, MeshRasterizerParameters& p) { p.height_scale = nan; }, 3},
        {"estimate beyond 63 bits", [](MeshRasterizerMesh&, MeshRasterizerParameters& p) {
             p.supersample = 1; p.width = p.height = (1 << 30) - 1; }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorded().clear();
        MeshRasterizerMesh m = mesh.record();
        MeshRasterizerParameters p = parameters(8, 8);
        c.set(m, p);
        const MeshRasterizerParameters before = p;
        const HostCallbacks callbacks = test_host::recording_callbacks();
        EXPECT_EQ(render_mesh()(queue, &m, heights.data(), ids.data(), &p, &callbacks), c.status);
        EXPECT_EQ(recorded(), std::vector<std::string>{});
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
    }
    MeshRasterizerMesh m = mesh.record();
    MeshRasterizerParameters p = parameters(8, 8);
    EXPECT_EQ(render_mesh()(nullptr, &m, heights.data(), ids.data(), &p, nullptr), 3);
    EXPECT_EQ(render_mesh()(queue, nullptr, heights.data(), ids.data(), &p, nullptr), 3);
    EXPECT_EQ(render_mesh()(queue, &m, nullptr, ids.data(), &p, nullptr), 3);
    EXPECT_EQ(render_mesh()(queue, &m, heights.data(), ids.data(), nullptr, nullptr), 3);

    HostMesh bad = flat_fan();
    bad.triangles[3].vertex[1] = 5;
    p.supersample = 1;
    recorded().clear();
    const Result r = run_on(bad, p, heights, ids);
    EXPECT_EQ(r.status, ORVO_STATUS_FAILURE);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"reserved " + budget,
                                                    "error Error: triangle 3 refers to vertex 5, but the mesh has 5 vertices",
                                                    "released " + budget}));
    EXPECT_EQ(r.heights, heights);
    EXPECT_EQ(r.ids, ids);
    EXPECT_EQ(r.record.width, 8);
}

// The budget: the estimate on the host processor when above 64 MiB, 64 MiB on a discrete
// graphics processor; a device too small for the estimate refuses with 2 and no callback.
TEST_F(MeshExport, EstimatesAndBudgets) {
    {
        MeshRasterizerParameters p = parameters(4096, 1100);  // 4096 × 1100 × 16 + 16 × 5
        recorded().clear();
        HostMesh mesh = flat_fan();
        mesh.triangles.clear();
        const MeshRasterizerMesh m = mesh.record();
        std::vector<float> heights(4096 * 1100);
        const HostCallbacks callbacks = test_host::recording_callbacks();
        ASSERT_EQ(render_mesh()(queue, &m, heights.data(), nullptr, &p, &callbacks), ORVO_STATUS_OK);
        EXPECT_EQ(recorded(), (std::vector<std::string>{"reserved 72089680", "progress 0", "released 72089680"}));
    }
    auto gpu = control::cuda_gpu_config();
    gpu.global_mem_size = 1ull << 30;
    control::set_devices({control::host_device_config(), gpu});
    sycl::queue q(sycl::device::get_devices(sycl::info::device_type::gpu).at(0),
                  sycl::property_list{sycl::property::queue::in_order{}});
    {
        recorded().clear();
        const Result r = run_on(flat_fan(), parameters(16, 16), std::vector<float>(256), std::vector<float>(256), true, &q);
        ASSERT_EQ(r.status, ORVO_STATUS_OK);
        EXPECT_EQ(recorded(), (std::vector<std::string>{"reserved " + budget, "progress 0", "released " + budget}));
    }
    {
        // 4096² × 52 bytes and the 256 MiB margin exceed 1 GiB.
        recorded().clear();
        MeshRasterizerParameters p = parameters(4096, 4096);
        p.supersample = 1;
        std::vector<float> grid(1, 3.0f);
        const MeshRasterizerMesh m = flat_fan().record();
        const HostCallbacks callbacks = test_host::recording_callbacks();
        EXPECT_EQ(render_mesh()(&q, &m, grid.data(), grid.data(), &p, &callbacks), ORVO_STATUS_INSUFFICIENT_MEMORY);
        EXPECT_EQ(recorded(), std::vector<std::string>{});
        EXPECT_EQ(p.width, 4096);
        EXPECT_EQ(grid[0], 3.0f);
    }
}

// A simulated graphics processor (one work item per counted cell, device copies of every array)
// gives the host processor's grids bit for bit, with and without supersampling.
TEST_F(MeshExport, GraphicsProcessorMatchesTheHostProcessor) {
    omp_set_num_threads(1);
    const HostMesh mesh = rolling_surface(16);
    control::set_devices({control::host_device_config(), control::cuda_gpu_config()});
    sycl::queue gpu(sycl::device::get_devices(sycl::info::device_type::gpu).at(0),
                    sycl::property_list{sycl::property::queue::in_order{}});
    for (std::uint8_t s : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(s));
        MeshRasterizerParameters p = parameters(48, 40);
        p.rotation_z = 20.0f;
        p.supersample = s;
        std::vector<float> heights(48 * 40), ids(48 * 40, 0.5f);
        for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = 0.3f * std::cos(0.1f * static_cast<float>(i));
        const Result on_cpu = run_on(mesh, p, heights, ids);
        const Result on_gpu = run_on(mesh, p, heights, ids, true, &gpu);
        ASSERT_EQ(on_cpu.status, ORVO_STATUS_OK);
        ASSERT_EQ(on_gpu.status, ORVO_STATUS_OK);
        EXPECT_EQ(float_bits(on_gpu.heights), float_bits(on_cpu.heights));
        EXPECT_EQ(float_bits(on_gpu.ids), float_bits(on_cpu.ids));
        EXPECT_NE(on_cpu.heights, heights);
    }
}

// A device allocation that fails at any point (the arrays, the supersampled grids, the counts
// and sums) gives 2 with one message and the release, and leaves the host's grids as they were:
// nothing has been drawn before the last allocation.
TEST_F(MeshExport, FailedAllocationsLeaveTheGrids) {
    control::set_devices({control::host_device_config(), control::cuda_gpu_config()});
    sycl::queue gpu(sycl::device::get_devices(sycl::info::device_type::gpu).at(0),
                    sycl::property_list{sycl::property::queue::in_order{}});
    std::vector<float> heights(16 * 16), ids(16 * 16);
    for (std::size_t i = 0; i < heights.size(); ++i) {
        heights[i] = -static_cast<float>(i);
        ids[i] = static_cast<float>(i);
    }
    // The first allocation is the memory probe's; the next ten are the call's up to the drawing.
    for (int k = 2; k <= 11; ++k) {
        SCOPED_TRACE(k);
        MeshRasterizerParameters p = parameters(16, 16);
        p.supersample = 1;
        recorded().clear();
        control::fail_device_allocation(static_cast<std::size_t>(k));
        const Result r = run_on(flat_fan(), p, heights, ids, true, &gpu);
        control::fail_device_allocation(0);
        ASSERT_EQ(r.status, ORVO_STATUS_INSUFFICIENT_MEMORY);
        ASSERT_GE(recorded().size(), 3u);
        EXPECT_EQ(recorded().front(), "reserved " + budget);
        EXPECT_EQ(recorded()[recorded().size() - 2],
                  "error Memory allocation error on device NVIDIA GeForce RTX 3080 (CUDA): Failed to allocate memory on device");
        EXPECT_EQ(recorded().back(), "released " + budget);
        EXPECT_EQ(r.heights, heights);
        EXPECT_EQ(r.ids, ids);
    }
}

}  // namespace
