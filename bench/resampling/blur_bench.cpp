// One blur pass over a 4096 x 4096 grid with radius 12, in both layouts: the kernel on the
// host processor against a plain OpenMP loop of the same per-line arithmetic.
#include <benchmark/benchmark.h>

#include <sycl/sycl.hpp>

#include <cstdint>
#include <random>
#include <vector>

#include "resampling/blur.hpp"
#include "runtime/usm_ptr.hpp"

namespace {

// The size and the radius come in as benchmark arguments, so that neither side of the
// comparison is compiled for constant bounds.
std::vector<float> source_grid(int n) {
    std::vector<float> grid(static_cast<std::size_t>(n) * n);
    std::mt19937 engine(2);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (float& v : grid) v = value(engine);
    return grid;
}

template <bool KeepLayout>
void BM_Blur_Kernel(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const float radius = static_cast<float>(state.range(1));
    sycl::queue q(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    std::vector<float> host = source_grid(n);
    usm_ptr<float, 2> src(sycl::range<2>(n, n), q, host.data(), false, true);
    usm_ptr<float, 2> dst(sycl::range<2>(n, n), q);
    for (auto _ : state) {
        blur::detail::fastblur_half_pass<true, KeepLayout>(q, src.state->data, dst.state->data, n, radius);
        q.wait();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}

template <bool KeepLayout>
void BM_Blur_OpenMP(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const float radius = static_cast<float>(state.range(1));
    const std::vector<float> src = source_grid(n);
    std::vector<float> dst(static_cast<std::size_t>(n) * n);
    const float* in = src.data();
    float* out = dst.data();
    for (auto _ : state) {
        const blur::Window win = blur::make_window(radius);
#pragma omp parallel for
        for (int line = 0; line < n; ++line) {
            const std::int64_t i = line;
            blur::blur_line(in + i * n, n, win, [=](int k, float value) {
                if constexpr (KeepLayout) {
                    out[i * n + k] = value;
                } else {
                    out[static_cast<std::int64_t>(k) * n + i] = value;
                }
            });
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}

BENCHMARK(BM_Blur_Kernel<true>)->Name("BM_Blur_Kernel/keep")->Args({4096, 12})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Blur_OpenMP<true>)->Name("BM_Blur_OpenMP/keep")->Args({4096, 12})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Blur_Kernel<false>)->Name("BM_Blur_Kernel/transpose")->Args({4096, 12})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Blur_OpenMP<false>)->Name("BM_Blur_OpenMP/transpose")->Args({4096, 12})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
