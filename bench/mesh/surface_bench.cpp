// MeshRasterizer_RenderMeshWithTriplanarDisplacement and MeshRasterizer_ComputeTangentSpaceNormals
// on the host processor at 2048² cells, each against the plain OpenMP loops of the same per-item
// functions (reference/mesh/), with a coarse terrain mesh of 129² vertices over a detailed grid.
#include "../common/terrain_mesh.hpp"
#include "mesh/tangent_space_reference.hpp"
#include "mesh/triplanar_reference.hpp"
#include "mesh/vertex_frames.hpp"

#include <orvo/mesh.h>

#include <benchmark/benchmark.h>
#include <sycl/sycl.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using mesh_rasterizer::Triangle;
using mesh_rasterizer::Vector;

// Vertices along each side of the coarse mesh that `terrain_mesh` builds from `coarse`.
constexpr int mesh_side = 129;

// Heights in grid widths: broad hills, and in the detailed grid a ripple on top.
float coarse(float x, float y) { return 0.1f + 0.05f * std::sin(6.0f * x) * std::cos(5.0f * y); }
float detailed(float x, float y) { return coarse(x, y) + 0.002f * std::sin(300.0f * x + 170.0f * y); }

using bench::TerrainMesh;

// The function-local static is built once, on first use, and then shared by all four benchmarks.
// Mesh construction therefore stays out of every timing, and each benchmark reads the same mesh.
const TerrainMesh& terrain_mesh() {
    static const TerrainMesh mesh(mesh_side, coarse);
    return mesh;
}

// Samples `height` at cell centres in row-major order (index y·n + x). For n = 2048, cell (0, 0)
// is sampled at (0.5/2048, 0.5/2048), and the last cell at (2047.5/2048, 2047.5/2048).
std::vector<float> grid(int n, float (*height)(float, float)) {
    std::vector<float> cells(static_cast<std::size_t>(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            cells[static_cast<std::size_t>(y) * n + x] = height((x + 0.5f) / n, (y + 0.5f) / n);
    return cells;
}

// The value-initialised record leaves every field except these four at zero.
MeshRasterizerParameters parameters(int n) {
    MeshRasterizerParameters p{};
    p.width = p.height = n;
    p.height_scale = 1.0f;
    p.displacement_scale = 0.01f;
    return p;
}

void BM_TriplanarDisplacement(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const MeshRasterizerMesh record = terrain_mesh().record();
    std::vector<float> map = grid(n, detailed), heights(map.size());
    // The queue is on the host processor and in order, so the export and the plain loops run on
    // the same hardware.
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    for (auto _ : state) {
        // Zeroing the output is excluded from the timing. It still runs before every call, so each
        // call starts from the same all-zero heights.
        state.PauseTiming();
        std::fill(heights.begin(), heights.end(), 0.0f);
        // The export receives `p` through a non-const pointer, so a fresh copy for each call keeps
        // every call's input identical.
        MeshRasterizerParameters p = parameters(n);
        state.ResumeTiming();
        // The detailed grid is passed as all three displacement maps, here and in the plain loops,
        // so both sides read the same data.
        if (MeshRasterizer_RenderMeshWithTriplanarDisplacement(&queue, &record, heights.data(), map.data(), map.data(),
                                                               map.data(), &p, nullptr) != ORVO_STATUS_OK)
            state.SkipWithError("MeshRasterizer_RenderMeshWithTriplanarDisplacement failed");
        benchmark::DoNotOptimize(heights.data());
    }
}
// Real time is used because the work runs on threads other than the benchmark's own.
BENCHMARK(BM_TriplanarDisplacement)->Arg(2048)->ArgName("n")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TriplanarPlainLoops(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // The plain loops take the mesh's vertex, normal and triangle arrays directly instead of the
    // record.
    const TerrainMesh& mesh = terrain_mesh();
    const std::vector<float> map = grid(n, detailed);
    std::vector<float> heights(map.size());
    const MeshRasterizerParameters p = parameters(n);
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(heights.begin(), heights.end(), 0.0f);
        state.ResumeTiming();
        triplanar_reference::render(p, mesh.vertices, mesh.normals, mesh.triangles, map.data(), map.data(), map.data(),
                                    heights.data());
        benchmark::DoNotOptimize(heights.data());
    }
}
BENCHMARK(BM_TriplanarPlainLoops)->Arg(2048)->ArgName("n")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TangentSpaceNormals(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const MeshRasterizerMesh record = terrain_mesh().record();
    const std::vector<float> heights = grid(n, detailed);
    std::vector<float> x(heights.size()), y(heights.size()), z(heights.size());
    std::vector<MeshRasterizerLookupPosition> lookup(heights.size());
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    // The outputs are not reset between calls, unlike the triplanar benchmark's heights.
    for (auto _ : state) {
        MeshRasterizerParameters p = parameters(n);
        if (MeshRasterizer_ComputeTangentSpaceNormals(&queue, &record, heights.data(), x.data(), y.data(), z.data(),
                                                      lookup.data(), &p, nullptr) != ORVO_STATUS_OK)
            state.SkipWithError("MeshRasterizer_ComputeTangentSpaceNormals failed");
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_TangentSpaceNormals)->Arg(2048)->ArgName("n")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TangentSpacePlainLoops(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const TerrainMesh& mesh = terrain_mesh();
    const std::vector<float> heights = grid(n, detailed);
    std::vector<float> x(heights.size()), y(heights.size()), z(heights.size());
    std::vector<MeshRasterizerLookupPosition> lookup(heights.size());
    const MeshRasterizerParameters p = parameters(n);
    for (auto _ : state) {
        // Vertex normals and tangents are computed inside the timed loop, so their cost counts in
        // each plain-loop iteration. Indexing `[0]` needs non-empty vertex and triangle arrays,
        // which the 129² mesh provides.
        const VertexFrames frames = compute_vertex_normals_and_tangents(
            &mesh.vertices[0].x, mesh.vertices.size(), &mesh.triangles[0].vertex[0], mesh.triangles.size());
        tangent_space_reference::bake(p, mesh.vertices, mesh.triangles, frames.normals, frames.tangents,
                                      heights.data(), x.data(), y.data(), z.data(), lookup.data());
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_TangentSpacePlainLoops)->Arg(2048)->ArgName("n")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
