// Debris scattering on the host processor, 1024 x 1024 cells, rocks of 2 to 20 pixels: the export
// against the plain OpenMP loops over the same per-particle and per-pixel functions.
#include "../common/export_parameters.hpp"
#include "../common/synthetic_terrain.hpp"
#include "debris/debris_reference.hpp"

#include <orvo/debris.h>

#include <benchmark/benchmark.h>

#include <sycl/sycl.hpp>

#include <algorithm>
#include <vector>

namespace {

constexpr int side = 1024;

// Every debris benchmark runs on the same 1024 x 1024 grid, and only the particle count varies.
DebrisParameters scatter(std::uint32_t particles) { return bench::debris_scatter(side, particles); }

void BM_DebrisSimulation(benchmark::State& state) {
    // range(0) is the particle count, either 10000 or 100000.
    const DebrisParameters p = scatter(static_cast<std::uint32_t>(state.range(0)));
    // The queue is built once per run, outside the timed loop.
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    const std::vector<float> terrain = bench::synthetic_terrain(side);
    // heights starts empty and is filled by the untimed copy. The three output grids are allocated
    // once and reused without clearing.
    std::vector<float> heights, debris(terrain.size()), mask(terrain.size()), tracks(terrain.size());
    for (auto _ : state) {
        state.PauseTiming();
        heights = terrain;
        state.ResumeTiming();
        if (DebrisSimulation(&queue, heights.data(), debris.data(), mask.data(), tracks.data(), &p, nullptr) !=
            ORVO_STATUS_OK)
            state.SkipWithError("DebrisSimulation failed");
        // Keeps the compiler from treating the height grid as unused.
        benchmark::DoNotOptimize(heights.data());
    }
    // An iteration-invariant rate multiplies the particle count by the iterations and divides by
    // the time; for example, 100000 particles at 50 ms an iteration gives 2,000,000 particles/s.
    state.counters["particles/s"] = benchmark::Counter(static_cast<double>(p.particle_count),
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DebrisReferenceLoops(benchmark::State& state) {
    const DebrisParameters p = scatter(static_cast<std::uint32_t>(state.range(0)));
    const std::vector<float> terrain = bench::synthetic_terrain(side);
    debris::reference::Grids g;
    for (auto _ : state) {
        state.PauseTiming();
        // The reference loops get freshly allocated grids each iteration, inside the paused
        // section, so allocation is not timed.
        g = {terrain, std::vector<float>(terrain.size()), std::vector<float>(terrain.size()),
             std::vector<float>(terrain.size())};
        state.ResumeTiming();
        debris::reference::scatter(g, p);
        benchmark::DoNotOptimize(g.heights.data());
    }
    state.counters["particles/s"] = benchmark::Counter(static_cast<double>(p.particle_count),
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

// The machine may be shared: with --benchmark_repetitions, the fastest repetition is reported
// as "min" besides the mean and median.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_DebrisSimulation)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);
// Both benchmarks share the same arguments and unit, so their rows line up.
BENCHMARK(BM_DebrisReferenceLoops)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);

}  // namespace
