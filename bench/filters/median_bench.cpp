// The median filter on the host processor, one pass: the export (rows through the stencil
// launcher), the tile form it uses on other devices, and the plain OpenMP loops on the same
// per-cell function; OpenCV's medianBlur (float, 3 x 3 and 5 x 5) where it is installed.
#include "common/synthetic_terrain.hpp"
#include "filters/median_filter.hpp"
#include "filters/median_reference.hpp"

#include <orvo/filters.h>

#include <benchmark/benchmark.h>
#include <sycl/sycl.hpp>

#include <vector>

#ifdef ORVO_BENCH_OPENCV
#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

void median_args(benchmark::internal::Benchmark* b) {
    for (const int n : {1024, 2048})
        for (const int r : {1, 2, 4, 8}) b->Args({n, r});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void count_cells(benchmark::State& state, int n) {
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(n) * n, benchmark::Counter::kIsIterationInvariantRate);
}

// Times `run(grid, p)` on a fresh copy of the terrain, one pass of radius state.range(1).
template <class Run>
void time_passes(benchmark::State& state, Run&& run) {
    const int n = static_cast<int>(state.range(0));
    const MedianFilterParameters p{static_cast<unsigned>(n), static_cast<int>(state.range(1)), 1};
    const std::vector<float> terrain = bench::synthetic_terrain(n);
    std::vector<float> grid;
    for (auto _ : state) {
        state.PauseTiming();
        grid = terrain;
        state.ResumeTiming();
        run(grid, p);
        benchmark::DoNotOptimize(grid.data());
    }
    count_cells(state, n);
}

void BM_MedianFilter(benchmark::State& state) {
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    time_passes(state, [&](std::vector<float>& grid, const MedianFilterParameters& p) {
        if (MedianFilter(&queue, grid.data(), &p) != ORVO_STATUS_OK) state.SkipWithError("MedianFilter failed");
    });
}
BENCHMARK(BM_MedianFilter)->Apply(median_args);

// The nd-range tile form (work-groups of 32 x 32 with a local tile) forced onto the host processor.
void BM_MedianTilesOnHost(benchmark::State& state) {
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    time_passes(state, [&](std::vector<float>& grid, const MedianFilterParameters& p) {
        median_filter::filter<256>(queue, grid.data(), p, {median_filter::Form::tile, 32});
    });
}
BENCHMARK(BM_MedianTilesOnHost)->Apply(median_args);

void BM_MedianPlainLoops(benchmark::State& state) {
    time_passes(state, [](std::vector<float>& grid, const MedianFilterParameters& p) {
        median_filter::reference::filter(grid, p.size, p.radius, p.iterations);
    });
}
BENCHMARK(BM_MedianPlainLoops)->Apply(median_args);

#ifdef ORVO_BENCH_OPENCV
// cv::medianBlur on a float image: the plain median of a 3 x 3 (radius 1's window) or 5 x 5 box,
// with as many threads as the library's OpenMP team.
void BM_OpenCVMedianBlur(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int ksize = static_cast<int>(state.range(1));
    cv::setNumThreads(omp_get_max_threads());
    const std::vector<float> terrain = bench::synthetic_terrain(n);
    cv::Mat source(n, n, CV_32F, const_cast<float*>(terrain.data()));
    cv::Mat target(n, n, CV_32F);
    for (auto _ : state) {
        cv::medianBlur(source, target, ksize);
        benchmark::DoNotOptimize(target.data);
    }
    count_cells(state, n);
}
BENCHMARK(BM_OpenCVMedianBlur)
    ->ArgsProduct({{1024, 2048}, {3, 5}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

}  // namespace
