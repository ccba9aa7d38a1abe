// ColorTransportSimulation on the host processor, on the bundled real terrain enlarged: the whole
// export against plain OpenMP loops of the same run (copy, pit filling, seeding, batches of
// paths and blends) on the same per-path and per-cell functions. Arguments: grid side and
// trace_length in hundredths. "moves/s" counts the path positions that received colour.
#include "color_reference_fill.hpp"
#include "enlarged_terrain.hpp"
#include "flow/color_transport_reference.hpp"

#include <orvo/color_transport.h>

#include <benchmark/benchmark.h>

#include <sycl/sycl.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

const std::vector<float>& terrain(int size) {
    return bench_terrain::enlarged_once(ORVO_DATA_DIR "/jacksboro-403x344.f32", size);
}

// Starting colours: the height, its complement and a band pattern, all in [0, 1].
struct Colours {
    std::vector<float> c[3];
};

const Colours& start_colours(int size) {
    static std::map<int, Colours> made;
    auto it = made.find(size);
    if (it == made.end()) {
        const std::vector<float>& h = terrain(size);
        const auto [lo, hi] = std::minmax_element(h.begin(), h.end());
        Colours colours;
        for (auto& c : colours.c) c.resize(h.size());
        for (std::size_t i = 0; i < h.size(); ++i) {
            const float t = (h[i] - *lo) / (*hi - *lo);
            colours.c[0][i] = t;
            colours.c[1][i] = 1.0f - t;
            colours.c[2][i] = 0.5f + 0.5f * std::sin(40.0f * t);
        }
        it = made.emplace(size, std::move(colours)).first;
    }
    return it->second;
}

ColorTransportParameters parameters(const benchmark::State& state) {
    ColorTransportParameters p{};
    p.width = static_cast<std::int32_t>(state.range(0));
    p.height = p.width;
    p.trace_length = static_cast<float>(state.range(1)) / 100.0f;
    p.color_inertia = 0.5f;
    p.blend = 0.5f;
    p.raise = 1.0f;
    p.carry_length = 0.3f;
    p.seed = 1;
    return p;
}

// The plain run over copies of the starting colours; returns the path positions.
std::uint64_t reference_run(const ColorTransportParameters& p, Colours& colours) {
    color_transport::reference::Run run{};
    run.params = p;
    run.heights = &terrain(p.width);
    for (int k = 0; k < 3; ++k) run.colours[k] = &colours.c[k];
    return color_transport::reference::transport(run, bench_fill::fill_pits_as_the_kernels_compile);
}

// Path positions of one run, the same for both sides: the paths and the raised heights do not
// depend on the order of the colour additions.
double positions(const ColorTransportParameters& p) {
    static std::map<std::pair<int, float>, double> counted;
    const auto key = std::pair{p.width, p.trace_length};
    auto it = counted.find(key);
    if (it == counted.end()) {
        Colours colours = start_colours(p.width);
        it = counted.emplace(key, static_cast<double>(reference_run(p, colours))).first;
    }
    return it->second;
}

void set_counters(benchmark::State& state, const ColorTransportParameters& p) {
    state.counters["moves/s"] = benchmark::Counter(positions(p), benchmark::Counter::kIsIterationInvariantRate);
}

// The whole export: frame, buffers over the host's grids, copy, pit filling, seeding, batches,
// write-back; each run starts from the same colours.
void BM_ColorTransportSimulation(benchmark::State& state) {
    const ColorTransportParameters p = parameters(state);
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    std::vector<float> heights = terrain(p.width);
    Colours colours;
    for (auto _ : state) {
        colours = start_colours(p.width);
        if (ColorTransportSimulation(&queue, heights.data(), colours.c[0].data(), colours.c[1].data(),
                                     colours.c[2].data(), nullptr, nullptr, &p, nullptr) != ORVO_STATUS_OK)
            state.SkipWithError("ColorTransportSimulation failed");
        benchmark::DoNotOptimize(colours.c[0].data());
    }
    set_counters(state, p);
}

void BM_ColorTransportReferenceLoops(benchmark::State& state) {
    const ColorTransportParameters p = parameters(state);
    Colours colours;
    for (auto _ : state) {
        colours = start_colours(p.width);
        benchmark::DoNotOptimize(reference_run(p, colours));
    }
    set_counters(state, p);
}

// The machine may be shared: with --benchmark_repetitions, the fastest repetition is reported
// as "min" besides the mean and median.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_ColorTransportSimulation)->Args({1024, 25})->Args({1024, 100})->Unit(benchmark::kMillisecond)
    ->UseRealTime()->ComputeStatistics("min", fastest);
BENCHMARK(BM_ColorTransportReferenceLoops)->Args({1024, 25})->Args({1024, 100})->Unit(benchmark::kMillisecond)
    ->UseRealTime()->ComputeStatistics("min", fastest);

}  // namespace
