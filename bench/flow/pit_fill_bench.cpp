// Pit filling on the host processor, on the bundled real terrain enlarged: the kernels against
// plain OpenMP loops of the same passes on the same per-cell functions, and the whole export.
#include "enlarged_terrain.hpp"
#include "flow/flow_parameters.hpp"
#include "flow/pit_fill_reference.hpp"
#include "flow/pit_filling.hpp"
#include "flow/pit_passes.hpp"

#include <orvo/flow.h>

#include <benchmark/benchmark.h>

#include <sycl/sycl.hpp>

#include <algorithm>
#include <map>
#include <vector>

namespace {

const std::vector<float>& terrain(int size) {
    return bench_terrain::enlarged_once(ORVO_DATA_DIR "/jacksboro-403x344.f32", size);
}

// Every cell of every filled level, 20 passes: the cell updates of one call.
double cell_updates(int size) {
    double cells = 0.0;
    const int depth = pit_filling::pyramid_depth(size, size, size);
    for (int k = 1; k < depth; ++k) cells += static_cast<double>(size >> k) * static_cast<double>(size >> k);
    return cells * pit_filling::passes_per_level;
}

void set_counters(benchmark::State& state, int size) {
    state.counters["cell_updates/s"] =
        benchmark::Counter(cell_updates(size), benchmark::Counter::kIsIterationInvariantRate);
}

// The copy of the heights into the working grid and the pit filling, as `process` runs them.
void BM_FillPitsKernels(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    const sycl::range<2> range(static_cast<std::size_t>(size), static_cast<std::size_t>(size));
    std::vector<float> host = terrain(size);
    sycl::buffer<float, 2> heights(host.data(), range, {sycl::property::buffer::use_host_ptr{}});
    sycl::buffer<float, 2> filled(range);
    flow::Parameters params{};
    params.width = size;
    params.height = size;
    const auto fill = [&] {
        pit_filling::copy_grid(queue, heights, filled);
        pit_filling::fill_pits<flow::LaplacianLevel>(queue, filled, params);
        queue.wait();
    };
    // Once untimed, as for the plain loops: the measured calls find their blocks touched.
    fill();
    for (auto _ : state) fill();
    set_counters(state, size);
}

// The same passes as plain loops. Their pyramid grids are kept across calls, as the runtime
// keeps the blocks of the kernels' buffers, and a first call untimed touches them, as the
// kernels' earlier runs touched the kept blocks.
void BM_FillPitsReferenceLoops(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const std::vector<float>& input = terrain(size);
    std::vector<float> filled(input.size());
    pit_filling::reference::Workspace workspace;
    const auto fill = [&] {
#pragma omp parallel for schedule(static)
        for (std::size_t i = 0; i < input.size(); ++i) filled[i] = input[i];
        pit_filling::reference::fill_pits_in(workspace, filled.data(), size, size, size);
    };
    fill();
    for (auto _ : state) {
        fill();
        benchmark::DoNotOptimize(filled.data());
    }
    set_counters(state, size);
}

// The export up to its pit filling: frame, buffers over the host's grids, copy, pit filling,
// and a seed mask of zeros, so that the scan finds no seed and nothing is traced.
void BM_FlowSimulationWithoutSeeds(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    std::vector<float> heights = terrain(size), flow_map(heights.size()), no_seeds(heights.size(), 0.0f);
    FlowParameters p{};
    p.width = size;
    p.height = size;
    p.trace_length = 0.5f;
    p.raise = 1.0f;
    for (auto _ : state) {
        if (FlowSimulation(&queue, heights.data(), flow_map.data(), no_seeds.data(), &p, nullptr) != ORVO_STATUS_OK)
            state.SkipWithError("FlowSimulation failed");
        benchmark::DoNotOptimize(flow_map.data());
    }
    set_counters(state, size);
}

// The machine may be shared: with --benchmark_repetitions, the fastest repetition is reported
// as "min" besides the mean and median.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_FillPitsKernels)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_FillPitsReferenceLoops)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_FlowSimulationWithoutSeeds)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);

}  // namespace
