// The cellular rendition on the host processor at 1024 x 1024, with about 1e6 (scale 95) and 1e7
// (scale 210) cells and both generators: the export against the plain OpenMP loops on the same
// per-item functions; libnoise's Voronoi module once per pixel in an OpenMP loop where it is
// installed.
#include "filters/cellular_reference.hpp"

#include <orvo/filters.h>

#include <benchmark/benchmark.h>
#include <sycl/sycl.hpp>

#include <cmath>
#include <vector>

#ifdef ORVO_BENCH_LIBNOISE
#include <noise.h>
#endif

namespace {

constexpr int side = 1024;

// A normalised dome with ripples, between about 0.1 and 0.8.
std::vector<float> normalised_terrain() {
    std::vector<float> g(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float dx = (x - 0.5f * side) / side, dy = (y - 0.5f * side) / side;
            g[static_cast<std::size_t>(y) * side + x] =
                0.7f - 1.5f * (dx * dx + dy * dy) + 0.08f * std::sin(0.05f * x) * std::cos(0.04f * y);
        }
    return g;
}

Cellular3DParameters parameters(float scale, int generator) {
    Cellular3DParameters p{};
    p.width = p.height = side;
    p.scale = scale;
    p.shrink = 0.1f;
    p.extent_x = p.extent_y = p.extent_z = 1.0f;
    p.jitter_x = p.jitter_y = p.jitter_z = 1.0f;
    p.seed = 1;
    p.z_divisor = p.z_multiplier = 1.0f;
    p.generator = generator;
    return p;
}

void cellular_args(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{95, 210}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Each benchmark makes one untimed call first: the runtime keeps the export's large blocks for
// the next call of the same size, and the plain loops keep their workspace, so the figures are of
// repeated calls (a first call adds the mapping of its fresh memory, about 240 MB at 1e7 cells).

void BM_Cellular3D(benchmark::State& state) {
    const std::vector<float> terrain = normalised_terrain();
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    std::vector<float> heights = terrain, values(terrain.size());
    const auto render = [&] {
        Cellular3DParameters p = parameters(static_cast<float>(state.range(0)), static_cast<int>(state.range(1)));
        if (Cellular3D_Render(&queue, heights.data(), nullptr, values.data(), &p, nullptr) != ORVO_STATUS_OK)
            state.SkipWithError("Cellular3D_Render failed");
    };
    render();
    for (auto _ : state) {
        state.PauseTiming();
        heights = terrain;
        state.ResumeTiming();
        render();
        benchmark::DoNotOptimize(heights.data());
    }
}
BENCHMARK(BM_Cellular3D)->Apply(cellular_args);

void BM_CellularPlainLoops(benchmark::State& state) {
    const std::vector<float> terrain = normalised_terrain();
    const Cellular3DParameters p = parameters(static_cast<float>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<float> heights = terrain, values;
    cellular::reference::Workspace workspace;
    const auto render = [&] {
        if (p.generator == 0)
            cellular::reference::render<0>(p, heights, values, nullptr, workspace);
        else
            cellular::reference::render<1>(p, heights, values, nullptr, workspace);
    };
    render();
    for (auto _ : state) {
        state.PauseTiming();
        heights = terrain;
        state.ResumeTiming();
        render();
        benchmark::DoNotOptimize(heights.data());
    }
}
BENCHMARK(BM_CellularPlainLoops)->Apply(cellular_args);

#ifdef ORVO_BENCH_LIBNOISE
// Voronoi cells of the same frequency sampled at (x, y, height) for every pixel, OpenMP loop.
void BM_LibnoiseVoronoi(benchmark::State& state) {
    const std::vector<float> terrain = normalised_terrain();
    noise::module::Voronoi voronoi;
    voronoi.SetFrequency(static_cast<double>(state.range(0)));
    voronoi.SetDisplacement(1.0);
    voronoi.SetSeed(1);
    std::vector<float> out(terrain.size());
    for (auto _ : state) {
#pragma omp parallel for
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * side + x;
                out[i] = static_cast<float>(voronoi.GetValue(x / double(side), y / double(side), terrain[i]));
            }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_LibnoiseVoronoi)->Arg(95)->Arg(210)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
