// One blur pass over a 4096 x 4096 grid with radius 12, in both layouts: the kernel on the
// host processor against a plain OpenMP loop of the same per-line arithmetic. Both work on
// the same two device arrays, so that memory layout plays no part in the comparison; the
// size and the radius come in as benchmark arguments, so that neither side is compiled
// for constant bounds.
#include <benchmark/benchmark.h>

#include <sycl/sycl.hpp>

#include <cstdint>
#include <random>
#include <vector>

#include "resampling/blur.hpp"
#include "runtime/usm_ptr.hpp"

namespace {

struct BlurArrays {
    int n;
    float radius;
    sycl::queue queue{sycl::cpu_selector_v, sycl::property::queue::in_order{}};
    usm_ptr<float, 2> src;
    usm_ptr<float, 2> dst;

    explicit BlurArrays(const benchmark::State& state)
        : n(static_cast<int>(state.range(0))), radius(static_cast<float>(state.range(1))) {
        std::vector<float> grid(static_cast<std::size_t>(n) * n);
        std::mt19937 engine(2);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        for (float& v : grid) v = value(engine);
        src = usm_ptr<float, 2>(sycl::range<2>(n, n), queue, grid.data(), false, false);
        dst = usm_ptr<float, 2>(sycl::range<2>(n, n), queue);
    }
};

template <bool KeepLayout>
void BM_Blur_Kernel(benchmark::State& state) {
    BlurArrays a(state);
    for (auto _ : state) {
        blur::detail::fastblur_half_pass<true, KeepLayout>(a.queue, a.src.state->data, a.dst.state->data, a.n,
                                                           a.radius);
        a.queue.wait();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.n) * a.n);
}

template <bool KeepLayout>
void BM_Blur_OpenMP(benchmark::State& state) {
    BlurArrays a(state);
    const int n = a.n;
    const float* in = a.src.state->data;
    float* out = a.dst.state->data;
    for (auto _ : state) {
        const blur::Window win = blur::make_window(a.radius);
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

void blur_arguments(benchmark::internal::Benchmark* b) {
    b->Args({4096, 12})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Blur_Kernel<true>)->Name("BM_Blur_Kernel/keep")->Apply(blur_arguments);
BENCHMARK(BM_Blur_OpenMP<true>)->Name("BM_Blur_OpenMP/keep")->Apply(blur_arguments);
BENCHMARK(BM_Blur_Kernel<false>)->Name("BM_Blur_Kernel/transpose")->Apply(blur_arguments);
BENCHMARK(BM_Blur_OpenMP<false>)->Name("BM_Blur_OpenMP/transpose")->Apply(blur_arguments);

}  // namespace
