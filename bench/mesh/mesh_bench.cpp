// MeshRasterizer_RenderMesh on the host processor with the Stanford bunny (37,706 vertices,
// 75,408 triangles) against the plain OpenMP loop over triangles on the same per-cell functions.
// The mesh comes from the data archive of Debian's libcgal-demo (scripts/setup-bench.sh); without
// it the benchmarks report an error and skip.
#include "off_mesh.hpp"

#include "mesh/mesh_reference.hpp"

#include <orvo/mesh.h>

#include <benchmark/benchmark.h>

#include <sycl/sycl.hpp>

#include <vector>

namespace {

// Loaded once, on first use, and shared by both benchmarks; without ORVO_BUNNY_OFF the mesh is
// empty and both benchmarks skip.
const off_mesh::Mesh& bunny() {
#ifdef ORVO_BUNNY_OFF
    static const off_mesh::Mesh mesh = off_mesh::read(ORVO_BUNNY_OFF);
#else
    static const off_mesh::Mesh mesh;
#endif
    return mesh;
}

// The grid is n × n cells; the other settings are fixed so that both sides render the same view.
MeshRasterizerParameters bunny_parameters(int n) {
    MeshRasterizerParameters p{};
    p.width = p.height = n;
    p.height_scale = 0.25f;
    p.rotation_x = -90.0f;  // the bunny's y axis is up
    p.zoom = 1.0f;
    return p;
}

void BM_RenderMesh(benchmark::State& state) {
    const off_mesh::Mesh& mesh = bunny();
    // read returns an empty mesh on any failure, so no triangles stands for a missing or
    // unreadable file.
    if (mesh.triangles.empty()) {
        state.SkipWithError("bunny00.off not found: run scripts/setup-bench.sh and reconfigure");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    // The record points into the vectors of the static mesh, which outlive every call.
    const MeshRasterizerMesh record = mesh.record();
    std::vector<float> heights(static_cast<std::size_t>(n) * n), ids(heights.size());
    for (auto _ : state) {
        // The grid is zeroed outside timing so each render starts from the same state; p is
        // rebuilt there too because it is passed through a non-const pointer.
        state.PauseTiming();
        std::fill(heights.begin(), heights.end(), 0.0f);
        MeshRasterizerParameters p = bunny_parameters(n);
        state.ResumeTiming();
        if (MeshRasterizer_RenderMesh(&queue, &record, heights.data(), ids.data(), &p, nullptr) != ORVO_STATUS_OK)
            state.SkipWithError("MeshRasterizer_RenderMesh failed");
        benchmark::DoNotOptimize(heights.data());
    }
}

void BM_MeshReferenceLoops(benchmark::State& state) {
    const off_mesh::Mesh& mesh = bunny();
    if (mesh.triangles.empty()) {
        state.SkipWithError("bunny00.off not found: run scripts/setup-bench.sh and reconfigure");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    // The reference takes p by value or const, so one copy serves every iteration.
    const MeshRasterizerParameters p = bunny_parameters(n);
    std::vector<float> heights(static_cast<std::size_t>(n) * n), ids(heights.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(heights.begin(), heights.end(), 0.0f);
        state.ResumeTiming();
        // Renders from the mesh's own vectors rather than the record, on the same zeroed grid.
        mesh_reference::render_mesh(p, mesh.vertices, mesh.triangles, heights.data(), ids.data());
        benchmark::DoNotOptimize(heights.data());
    }
}

}  // namespace

// Grids of 1024 and 4096 cells square, timed in real time because the rendering runs on other
// threads.
BENCHMARK(BM_RenderMesh)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeshReferenceLoops)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
