// Particle erosion on the host processor: the export against the plain OpenMP implementation
// on the same per-particle and per-cell functions in the same loop shapes (their outputs agree
// bit for bit, see the erosion tests), so that their ratio is the runtime's overhead; and a
// breakdown of one run by kind of kernel, with the launches and read-backs it makes.
//
// The terrain is the bundled elevation model enlarged to size x size cells over its real
// extent (about 30 km, heights in metres), as the comparison script grass_sim_water.sh uses it.
#include "erosion/erosion_reference.hpp"

#include "../flow/enlarged_terrain.hpp"

#include <orvo/erosion.h>

#include <benchmark/benchmark.h>

#include <sycl/sycl.hpp>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

const std::vector<float>& terrain(int size) {
    static std::vector<std::vector<float>> made(4);
    const std::size_t slot = static_cast<std::size_t>(size == 512 ? 0 : size == 1024 ? 1 : size == 2048 ? 2 : 3);
    if (made[slot].size() != static_cast<std::size_t>(size) * size)
        made[slot] = bench_terrain::enlarged(bench_terrain::read_source(ORVO_DATA_DIR "/jacksboro-403x344.f32"), size);
    return made[slot];
}

// Every term in use over the source's extent (403 cells of 75 m); eight pyramid levels at 2048
// (seven at 1024, six at 512), eight iterations of the base count.
ParallelErosionParameters parameters(int size) {
    return parallel_erosion::reference::every_term_in_metres(
        size, size, 75.0f * static_cast<float>(bench_terrain::source_width) / static_cast<float>(size), 8.0f);
}

struct Grids {
    std::vector<float> heights, flow, deposition, erosion;
    explicit Grids(std::size_t n) : flow(n), deposition(n), erosion(n) {}
};

// Trail points and spawned particles of one run, counted once per size by the plain loops.
parallel_erosion::reference::Phases counted_run(int size) {
    const ParallelErosionParameters p = parameters(size);
    Grids g(terrain(size).size());
    g.heights = terrain(size);
    parallel_erosion::reference::Phases phases;
    parallel_erosion::reference::parallel_erosion_simulation(g.heights.data(), nullptr, g.flow.data(),
                                                             g.deposition.data(), g.erosion.data(), p, &phases);
    return phases;
}

void set_rates(benchmark::State& state, int size) {
    const parallel_erosion::reference::Phases counts = counted_run(size);
    state.counters["trail_points/s"] = benchmark::Counter(static_cast<double>(counts.trail_points),
                                                          benchmark::Counter::kIsIterationInvariantRate);
    state.counters["particles"] = static_cast<double>(counts.particles);
    state.counters["passes"] = static_cast<double>(counts.passes);
    state.counters["threads"] = omp_get_max_threads();
}

void BM_ParallelErosionSimulation(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const ParallelErosionParameters p = parameters(size);
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    Grids g(terrain(size).size());
    for (auto _ : state) {
        state.PauseTiming();
        g.heights = terrain(size);
        state.ResumeTiming();
        if (ParallelErosionSimulation(&queue, g.heights.data(), nullptr, g.flow.data(), g.deposition.data(), nullptr,
                                      g.erosion.data(), &p, nullptr) != ORVO_STATUS_OK)
            state.SkipWithError("ParallelErosionSimulation failed");
        benchmark::DoNotOptimize(g.heights.data());
    }
    set_rates(state, size);
}

void BM_ErosionPlainLoops(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const ParallelErosionParameters p = parameters(size);
    Grids g(terrain(size).size());
    for (auto _ : state) {
        state.PauseTiming();
        g.heights = terrain(size);
        state.ResumeTiming();
        parallel_erosion::reference::parallel_erosion_simulation(g.heights.data(), nullptr, g.flow.data(),
                                                                 g.deposition.data(), g.erosion.data(), p);
        benchmark::DoNotOptimize(g.heights.data());
    }
    set_rates(state, size);
}

// Seconds per launch of a particle kernel's shape (an nd-range of four items, one work-group,
// three accessors) and per read-back of the survivor count through a host accessor.
struct LaunchCosts {
    double launch, read_back;
};

LaunchCosts launch_costs() {
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    sycl::buffer<unsigned, 1> list{sycl::range<1>(4)}, count{sycl::range<1>(1)};
    sycl::buffer<float, 2> grid{sycl::range<2>(4, 4)};
    constexpr int repeats = 2000;
    const auto seconds = [](auto&& f) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeats; ++i) f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
    };
    const double launch = seconds([&] {
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor l(list, cgh, sycl::read_write);
            sycl::accessor c(count, cgh, sycl::read_write);
            sycl::accessor g(grid, cgh, sycl::read_write);
            cgh.parallel_for(sycl::nd_range<1>(sycl::range<1>(4), sycl::range<1>(4)),
                             [=](sycl::nd_item<1> item) { l[item.get_global_id(0)] += c[0] + (g[0][0] > 0.0f); });
        });
    });
    const double read_back = seconds([&] {
        sycl::host_accessor c(count);
        c[0] = c[0] + 1u;
        benchmark::DoNotOptimize(c[0]);
        benchmark::ClobberMemory();
    });
    return {launch, read_back};
}

// One run of the plain loops timed by kind of kernel; the shares are of the run's total time.
// The launch and read-back share estimates what the export adds: its launches and read-backs
// (the same count as the plain loops' kernels and host reads) times their measured cost.
void BM_ErosionBreakdown(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const ParallelErosionParameters p = parameters(size);
    Grids g(terrain(size).size());
    parallel_erosion::reference::Phases phases;
    double total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        g.heights = terrain(size);
        phases = {};
        state.ResumeTiming();
        const double start = omp_get_wtime();
        parallel_erosion::reference::parallel_erosion_simulation(g.heights.data(), nullptr, g.flow.data(),
                                                                 g.deposition.data(), g.erosion.data(), p, &phases);
        total = omp_get_wtime() - start;
    }
    const LaunchCosts costs = launch_costs();
    const auto share = [&](double seconds) { return seconds / total; };
    state.counters["particles"] = static_cast<double>(phases.particles);
    state.counters["trail_points"] = static_cast<double>(phases.trail_points);
    state.counters["passes/iteration"] = static_cast<double>(phases.passes) / static_cast<double>(phases.iterations);
    state.counters["spawn"] = share(phases.spawn);
    state.counters["flow"] = share(phases.flow);
    state.counters["render"] = share(phases.render);
    state.counters["apply"] = share(phases.apply);
    state.counters["shape"] = share(phases.shape);
    state.counters["pyramid"] = share(phases.pyramid);
    state.counters["launches"] = static_cast<double>(phases.launches);
    state.counters["read_backs"] = static_cast<double>(phases.read_backs);
    state.counters["launch_us"] = costs.launch * 1e6;
    state.counters["read_back_us"] = costs.read_back * 1e6;
    state.counters["launch_readback"] =
        share(static_cast<double>(phases.launches) * costs.launch + static_cast<double>(phases.read_backs) * costs.read_back);
}

// The machine may be shared: with --benchmark_repetitions, the fastest repetition is reported
// as "min" besides the mean and median.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void sizes(benchmark::internal::Benchmark* b) { b->Arg(512)->Arg(1024)->Arg(2048); }

BENCHMARK(BM_ParallelErosionSimulation)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_ErosionPlainLoops)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_ErosionBreakdown)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
