// Magic halving 4096 x 4096 -> 2048 x 2048: the kernels (device-array and buffer forms) on
// the host processor against a plain OpenMP loop of the same per-cell arithmetic.
#include <benchmark/benchmark.h>

#include <sycl/sycl.hpp>

#include <random>
#include <vector>

#include "resampling/magic.hpp"
#include "runtime/usm_ptr.hpp"

namespace {

// The source size comes in as the benchmark argument, so that neither side of the
// comparison is compiled for constant bounds.
std::vector<float> source_grid(int size) {
    std::vector<float> grid(static_cast<std::size_t>(size) * size);
    std::mt19937 engine(1);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (float& v : grid) v = value(engine);
    return grid;
}

sycl::queue cpu_queue() { return sycl::queue(sycl::cpu_selector_v, sycl::property::queue::in_order{}); }

void BM_MagicHalving_Kernel(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    sycl::queue q = cpu_queue();
    std::vector<float> host = source_grid(size);
    usm_ptr<float, 2> src(sycl::range<2>(size, size), q, host.data(), false, true);
    usm_ptr<float, 2> dst(sycl::range<2>(size / 2, size / 2), q);
    for (auto _ : state) {
        resampling::downsample_magic(dst, src);
        q.wait();
    }
    state.SetItemsProcessed(state.iterations() * (size / 2) * (size / 2));
}

void BM_MagicHalving_BufferKernel(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    sycl::queue q = cpu_queue();
    std::vector<float> host = source_grid(size);
    sycl::buffer<float, 2> src(host.data(), sycl::range<2>(size, size), {sycl::property::buffer::use_host_ptr{}});
    src.set_final_data(nullptr);
    sycl::buffer<float, 2> dst(sycl::range<2>(size / 2, size / 2));
    for (auto _ : state) {
        resampling::downsample_magic(dst, src, q);
        q.wait();
    }
    state.SetItemsProcessed(state.iterations() * (size / 2) * (size / 2));
}

void BM_MagicHalving_OpenMP(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const std::vector<float> src = source_grid(size);
    std::vector<float> dst(static_cast<std::size_t>(size / 2) * (size / 2));
    const float* in = src.data();
    float* out = dst.data();
    for (auto _ : state) {
#pragma omp parallel for
        for (int y = 0; y < size / 2; ++y)
            for (int x = 0; x < size / 2; ++x)
                out[y * (size / 2) + x] = resampling::downsample_magic_value(in, size, size, y, x);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (size / 2) * (size / 2));
}

BENCHMARK(BM_MagicHalving_Kernel)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagicHalving_BufferKernel)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagicHalving_OpenMP)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
