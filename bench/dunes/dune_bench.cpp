// The dune simulation on the host processor: the export against the plain OpenMP loop
// implementation on the same per-cell functions, 10 time steps (duration 0.0039).
#include "dunes/dune_parameters.hpp"
#include "dunes/dune_reference.hpp"

#include <orvo/dunes.h>

#include <benchmark/benchmark.h>

#include <sycl/sycl.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Terrain {
    std::vector<float> ground, sand;
    // Both layers hold n * n cells, stored row after row.
    explicit Terrain(int n) : ground(static_cast<std::size_t>(n) * n), sand(ground.size()) {
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * n + x;
                // The same hills and ripple as the synthetic terrain, but with 0.1 instead of 0.4
                // in the hill amplitude; at n = 512 the hills reach about ±51.
                ground[i] = 0.1f * n * std::sin(0.013f * x) * std::cos(0.011f * y) + 3.0f * std::sin(0.21f * (x + y));
                // The sand depth stays between 2 and 4, so every cell starts with sand.
                sand[i] = 3.0f + std::sin(0.37f * x + 0.11f * y);
            }
    }
};

DuneParameters ten_steps(int n) {
    DuneParameters p{};
    p.width = p.height = n;
    p.duration = 0.0039f;  // ceil(9.984) = 10 steps
    p.angle = 33.0f;
    // terrain_size equals n, so one cell spans one world unit.
    p.terrain_size = static_cast<float>(n);
    p.height_scale = 1.0f;
    return p;
}

void BM_DuneSimulation(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const DuneParameters p = ten_steps(n);
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    const Terrain t(n);
    // output is allocated once; height and sand are copied in untimed before each call because the
    // export receives them as writable arrays.
    std::vector<float> height, sand, output(t.ground.size());
    for (auto _ : state) {
        state.PauseTiming();
        height = t.ground;
        sand = t.sand;
        state.ResumeTiming();
        if (DuneSimulation(&queue, height.data(), sand.data(), output.data(), &p, nullptr) != ORVO_STATUS_OK)
            state.SkipWithError("DuneSimulation failed");
        benchmark::DoNotOptimize(output.data());
    }
    // Each iteration counts 10 steps over n * n cells; at n = 512 that is 2,621,440 cell steps an
    // iteration.
    state.counters["cell_steps/s"] = benchmark::Counter(10.0 * n * n, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DuneReferenceLoops(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const DuneParameters p = ten_steps(n);
    const Terrain t(n);
    for (auto _ : state) {
        // The step count comes from step_count(p.duration), not a fixed 10. The grids are built
        // inside simulate, so whatever copying or allocation it does is timed.
        arrakis::reference::Grids g = arrakis::reference::simulate(t.ground, t.sand, p, arrakis::step_count(p.duration));
        benchmark::DoNotOptimize(g.output.data());
    }
    state.counters["cell_steps/s"] = benchmark::Counter(10.0 * n * n, benchmark::Counter::kIsIterationInvariantRate);
}

// The machine may be shared: with --benchmark_repetitions, the fastest repetition is reported
// as "min" besides the mean and median.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Three grid sides, each doubling the one before, show how the time grows with the cell count.
BENCHMARK(BM_DuneSimulation)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_DuneReferenceLoops)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);

}  // namespace
