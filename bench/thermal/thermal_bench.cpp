// Thermal weathering on the host processor: the export against the plain OpenMP loop
// implementation on the same per-cell functions in the same row shape (border cells clamped,
// the interior of each row a vectorised loop), so that their ratio is the runtime's overhead;
// and the iteration kernels' memory bandwidth against a triad.
#include "thermal/thermal_parameters.hpp"
#include "thermal/thermal_reference.hpp"

#include "../common/export_parameters.hpp"
#include "../common/kept_memory.hpp"
#include "../common/synthetic_terrain.hpp"

#include <orvo/thermal.h>

#include <benchmark/benchmark.h>

#include <sycl/sycl.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using bench::synthetic_terrain;

// The host's grids, and the triad's, begin at different offsets into a page, as the runtime's and
// the plain loops' own grids do: grids that the C library maps alike (each at the same offset
// into its first page) would alias modulo 4 KiB and slow down every loop that walks them together.
using HostGrid = thermal::reference::Grid;

// The full pyramid (feature_size = world_size, so log2(size) levels) with amount 1.
ThermalParameters full_parameters(int size) { return bench::thermal_full_parameters(size); }

// The base level alone (x = 0): almost all time is the three iteration kernels. 48 ordinary
// iterations at 2048 x 2048, 10 on larger grids (a call there moves tens of GiB already).
ThermalParameters single_level_parameters(int size) {
    ThermalParameters p = full_parameters(size);
    p.feature_size = 1.0f;
    p.amount = size > 2048 ? 0.01f : 0.05f;  // ceil(e^-1 x 25.6) = 10, ceil(e^-1 x 128) = 48 iterations
    return p;
}

// Grid sides for bandwidth: 2048 (16 MiB a grid) fits in the last-level cache of large server
// processors (hundreds of MiB), 8192 (256 MiB a grid, about 4 GiB for an iteration's grids)
// exceeds it, so only its figures are memory bandwidth. The triad runs at the same sides.
void bandwidth_sides(benchmark::internal::Benchmark* b) { b->Arg(2048)->Arg(8192); }

// Bytes one ordinary iteration moves per cell, counting each grid a kernel reads or writes
// once: weathering 6 (heights, loose and weathered read, loose, weathered and slope written),
// outflow 5, transfer 7 grids.
constexpr double iteration_bytes_per_cell = (6 + 5 + 7) * sizeof(float);

double cell_updates(const ThermalParameters& c) {
    const thermal::Parameters& p = c;
    return thermal::total_work(thermal::plan_pyramid(thermal::Schedule::from(p), p.height, p.width));
}

void run_export(benchmark::State& state, const ThermalParameters& p) {
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    const std::vector<float> input = synthetic_terrain(p.width);
    HostGrid heights(input.begin(), input.end()), loose(input.size()), weathered(input.size());
    // A first call untimed: the measured calls are repeated ones, as a host's after each edit.
    if (ThermalSimulation(&queue, heights.data(), loose.data(), weathered.data(), nullptr, nullptr, &p, nullptr) !=
        ORVO_STATUS_OK)
        state.SkipWithError("ThermalSimulation failed");
    for (auto _ : state) {
        state.PauseTiming();
        heights.assign(input.begin(), input.end());
        state.ResumeTiming();
        if (ThermalSimulation(&queue, heights.data(), loose.data(), weathered.data(), nullptr, nullptr, &p,
                              nullptr) != ORVO_STATUS_OK)
            state.SkipWithError("ThermalSimulation failed");
        benchmark::DoNotOptimize(heights.data());
    }
    state.counters["cell_updates/s"] =
        benchmark::Counter(cell_updates(p), benchmark::Counter::kIsIterationInvariantRate);
}

void run_reference(benchmark::State& state, const ThermalParameters& c) {
    const thermal::Parameters& p = c;
    bench::keep_freed_memory();
    const std::vector<float> input = synthetic_terrain(p.width);
    HostGrid heights(input.begin(), input.end()), loose(input.size()), weathered(input.size());
    thermal::reference::thermal_simulation(heights.data(), loose.data(), weathered.data(), nullptr, nullptr, p);
    for (auto _ : state) {
        state.PauseTiming();
        heights.assign(input.begin(), input.end());
        state.ResumeTiming();
        thermal::reference::thermal_simulation(heights.data(), loose.data(), weathered.data(), nullptr, nullptr, p);
        benchmark::DoNotOptimize(heights.data());
    }
    state.counters["cell_updates/s"] =
        benchmark::Counter(cell_updates(c), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ThermalSimulation(benchmark::State& state) {
    run_export(state, full_parameters(static_cast<int>(state.range(0))));
}
void BM_ThermalReferenceLoops(benchmark::State& state) {
    run_reference(state, full_parameters(static_cast<int>(state.range(0))));
}

void set_iteration_bandwidth(benchmark::State& state, const ThermalParameters& p) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cell_updates(p) *
                                                      iteration_bytes_per_cell));
}
void BM_IterationKernels(benchmark::State& state) {
    const ThermalParameters p = single_level_parameters(static_cast<int>(state.range(0)));
    run_export(state, p);
    set_iteration_bandwidth(state, p);
}
void BM_IterationReferenceLoops(benchmark::State& state) {
    const ThermalParameters p = single_level_parameters(static_cast<int>(state.range(0)));
    run_reference(state, p);
    set_iteration_bandwidth(state, p);
}

// a = b + s c over three grids of the same size: 12 bytes per cell.
void BM_Triad(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0)) * static_cast<std::size_t>(state.range(0));
    HostGrid a(n, 0.0f), b(n, 1.0f), c(n, 2.0f);
    float* pa = a.data();
    const float* pb = b.data();
    const float* pc = c.data();
    for (auto _ : state) {
#pragma omp parallel for schedule(static)
        for (std::size_t i = 0; i < n; ++i) pa[i] = pb[i] + 0.5f * pc[i];
        benchmark::DoNotOptimize(pa);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n * 3 * sizeof(float)));
}

// The machine may be shared: with --benchmark_repetitions, the fastest repetition is reported
// as "min" besides the mean and median.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_ThermalSimulation)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_ThermalReferenceLoops)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_IterationKernels)->Apply(bandwidth_sides)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_IterationReferenceLoops)->Apply(bandwidth_sides)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_Triad)->Apply(bandwidth_sides)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

}  // namespace
