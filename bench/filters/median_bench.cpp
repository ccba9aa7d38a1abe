// The median filter on the host processor, one pass: the export (rows through the stencil
// launcher), the tile form it uses on other devices, and the plain OpenMP loops on the same
// per-cell function; OpenCV's medianBlur (float, 3 x 3 and 5 x 5) where it is installed, as one
// whole-image call on one thread and on row strips on more.
#include "common/synthetic_terrain.hpp"
#include "filters/median_filter.hpp"
#include "filters/median_reference.hpp"

#include <orvo/filters.h>

#include <benchmark/benchmark.h>
#include <sycl/sycl.hpp>

#include <vector>

#ifdef ORVO_BENCH_OPENCV
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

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
// OpenCV's medianBlur, the peer: the plain median of the 3 x 3 or 5 x 5 box (ksize 2 r + 1 for
// the arguments {size, r}, r 1 or 2, paired with the export's radius r), edge cells repeated
// (BORDER_REPLICATE). Its float paths of these two sizes run on one thread whatever
// cv::setNumThreads says, so the whole-image call is the peer on one thread, and on more threads
// the same call on horizontal row strips, one per OpenMP thread.
void opencv_median_args(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{1024, 2048}, {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The whole image in one call, on one thread (OpenCV's own thread count set to 1 as well).
void BM_OpenCVMedianBlur(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int ksize = 2 * static_cast<int>(state.range(1)) + 1;
    cv::setNumThreads(1);
    const std::vector<float> terrain = bench::synthetic_terrain(n);
    const cv::Mat source(n, n, CV_32F, const_cast<float*>(terrain.data()));
    cv::Mat target(n, n, CV_32F);
    cv::medianBlur(source, target, ksize);  // untimed: the target's pages touched, as the strips' check does
    for (auto _ : state) {
        cv::medianBlur(source, target, ksize);
        benchmark::DoNotOptimize(target.data);
    }
    count_cells(state, n);
}
BENCHMARK(BM_OpenCVMedianBlur)->Apply(opencv_median_args);

// cv::medianBlur on `strips` row strips of the n x n image in parallel (OpenMP, one thread per
// strip, OpenCV itself on one thread): strip k's rows [y0, y1) filtered as the rows [y0 - r,
// y1 + r) of the whole image (fewer at its top and bottom edges, where the image's own edge is
// the strip's) into the strip's scratch image, whose rows y0..y1 are copied into the target. The
// halo rows give every kept row the window of the whole-image call; rows at the image's edges
// get its edge handling, the strip's edge being the image's.
class MedianStrips {
public:
    MedianStrips(const cv::Mat& source, int r, int strips) : source_(source), r_(r), strips_(strips) {
        for (int k = 0; k < strips; ++k) {
            const auto [y0, y1] = rows(k);
            const int top = std::max(0, y0 - r), bottom = std::min(source.rows, y1 + r);
            scratch_.emplace_back(bottom - top, source.cols, CV_32F);
        }
    }

    void run(cv::Mat& target) {
        const int n = source_.rows;
#pragma omp parallel for schedule(static, 1) num_threads(strips_)
        for (int k = 0; k < strips_; ++k) {
            const auto [y0, y1] = rows(k);
            const int top = std::max(0, y0 - r_), bottom = std::min(n, y1 + r_);
            cv::medianBlur(source_.rowRange(top, bottom), scratch_[k], 2 * r_ + 1);
            scratch_[k].rowRange(y0 - top, y1 - top).copyTo(target.rowRange(y0, y1));
        }
    }

private:
    std::pair<int, int> rows(int k) const {
        const long n = source_.rows;
        return {static_cast<int>(n * k / strips_), static_cast<int>(n * (k + 1) / strips_)};
    }

    cv::Mat source_;
    int r_, strips_;
    std::vector<cv::Mat> scratch_;
};

// The strips on as many threads as OMP_NUM_THREADS gives (one strip each); before the timing,
// their result is compared bit for bit with the whole-image call's.
void BM_OpenCVMedianBlurStrips(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int r = static_cast<int>(state.range(1));
    const int threads = omp_get_max_threads();
    cv::setNumThreads(1);
    const std::vector<float> terrain = bench::synthetic_terrain(n);
    const cv::Mat source(n, n, CV_32F, const_cast<float*>(terrain.data()));
    cv::Mat whole(n, n, CV_32F), target(n, n, CV_32F, cv::Scalar(std::nanf("")));
    cv::medianBlur(source, whole, 2 * r + 1);
    MedianStrips strips(source, r, threads);
    strips.run(target);
    if (std::memcmp(whole.data, target.data, sizeof(float) * n * n) != 0) {
        state.SkipWithError("the strips differ from the whole-image call");
        return;
    }
    for (auto _ : state) {
        strips.run(target);
        benchmark::DoNotOptimize(target.data);
    }
    count_cells(state, n);
    state.counters["strips"] = threads;
}
BENCHMARK(BM_OpenCVMedianBlurStrips)->Apply(opencv_median_args);
#endif

}  // namespace
