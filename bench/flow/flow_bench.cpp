// FlowSimulation on the host processor, on the bundled real terrain enlarged: the whole export
// against plain OpenMP loops of the same run (pit filling, seeding, batches) on the same
// per-path and per-cell functions. Arguments: grid side, trace_length in hundredths, threads.
#include "enlarged_terrain.hpp"
#include "flow/flow_reference.hpp"

#include <orvo/flow.h>

#include <benchmark/benchmark.h>

#include <omp.h>
#include <sycl/sycl.hpp>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

namespace {

const std::vector<float>& terrain(int size) {
    return bench_terrain::enlarged_once(ORVO_DATA_DIR "/jacksboro-403x344.f32", size);
}

FlowParameters parameters(const benchmark::State& state) {
    FlowParameters p{};
    p.width = static_cast<std::int32_t>(state.range(0));
    p.height = p.width;
    p.trace_length = static_cast<float>(state.range(1)) / 100.0f;
    p.raise = 1.0f;
    p.seed = 1;
    return p;
}

// The moves of all paths of one run (the same in every run and in both implementations),
// counted once per configuration by the plain loops.
double path_moves(const FlowParameters& p) {
    static std::map<std::tuple<int, int, float>, double> counted;
    const auto key = std::make_tuple(p.width, p.height, p.trace_length);
    auto it = counted.find(key);
    if (it == counted.end()) {
        std::vector<float> map(terrain(p.width).size());
        double moves = 0.0;
        flow::reference::flow_map(terrain(p.width), nullptr, p, map, &moves);
        it = counted.emplace(key, moves).first;
    }
    return it->second;
}

void set_up(benchmark::State& state, const FlowParameters& p) {
    omp_set_num_threads(static_cast<int>(state.range(2)));
    state.counters["path_moves/s"] =
        benchmark::Counter(path_moves(p), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = static_cast<double>(state.range(2));
}

void BM_FlowSimulation(benchmark::State& state) {
    const FlowParameters p = parameters(state);
    set_up(state, p);
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    std::vector<float> heights = terrain(p.width), flow_map(heights.size());
    for (auto _ : state) {
        if (FlowSimulation(&queue, heights.data(), flow_map.data(), nullptr, &p, nullptr) != ORVO_STATUS_OK)
            state.SkipWithError("FlowSimulation failed");
        benchmark::DoNotOptimize(flow_map.data());
    }
    omp_set_num_threads(omp_get_num_procs());
}

void BM_FlowReferenceLoops(benchmark::State& state) {
    const FlowParameters p = parameters(state);
    set_up(state, p);
    const std::vector<float>& heights = terrain(p.width);
    std::vector<float> flow_map(heights.size());
    for (auto _ : state) {
        flow::reference::flow_map(heights, nullptr, p, flow_map);
        benchmark::DoNotOptimize(flow_map.data());
    }
    omp_set_num_threads(omp_get_num_procs());
}

// The machine may be shared: with --benchmark_repetitions, the fastest repetition is reported
// as "min" besides the mean and median.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void configurations(benchmark::internal::Benchmark* b) {
    for (int size : {1024, 2048})
        for (int length : {25, 100})
            for (int threads : {8, 1}) b->Args({size, length, threads});
}

BENCHMARK(BM_FlowSimulation)->Apply(configurations)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_FlowReferenceLoops)->Apply(configurations)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);

}  // namespace
