// Magic halving 4096 x 4096 -> 2048 x 2048 on the host processor: the device-array kernel
// against a plain OpenMP loop of the same per-cell arithmetic over the same two arrays,
// and the buffer kernel for comparison. The source size comes in as the benchmark
// argument, so that neither side is compiled for constant bounds.
#include <benchmark/benchmark.h>

#include <sycl/sycl.hpp>

#include <cstdint>
#include <random>
#include <vector>

#include "resampling/magic.hpp"
#include "runtime/usm_ptr.hpp"

namespace {

// The fixed seed 1 gives every benchmark that calls this the same values, so the compared
// benchmarks halve identical input.
std::vector<float> source_grid(int size) {
    std::vector<float> grid(static_cast<std::size_t>(size) * size);
    std::mt19937 engine(1);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (float& v : grid) v = value(engine);
    return grid;
}

// Members are initialised in declaration order. `size` is set before the constructor body uses it,
// and `queue` exists before `src` and `dst` are allocated on it.
struct HalvingArrays {
    int size;
    sycl::queue queue{sycl::cpu_selector_v, sycl::property::queue::in_order{}};
    usm_ptr<float, 2> src;
    usm_ptr<float, 2> dst;

    explicit HalvingArrays(const benchmark::State& state) : size(static_cast<int>(state.range(0))) {
        std::vector<float> grid = source_grid(size);
        src = usm_ptr<float, 2>(sycl::range<2>(size, size), queue, grid.data(), false, false);
        // Integer halving, for example 4096 → 2048. An odd side such as 4097 also gives 2048.
        dst = usm_ptr<float, 2>(sycl::range<2>(size / 2, size / 2), queue);
    }
};

// Items count output cells: 4096 gives 2048 × 2048 = 4,194,304 per iteration.
std::int64_t result_cells(int size) { return static_cast<std::int64_t>(size / 2) * (size / 2); }

void BM_MagicHalving_Kernel(benchmark::State& state) {
    HalvingArrays a(state);
    for (auto _ : state) {
        resampling::downsample_magic(a.dst, a.src);
        // Submission is asynchronous; without this wait the timer would measure only the enqueue.
        a.queue.wait();
    }
    state.SetItemsProcessed(state.iterations() * result_cells(a.size));
}

void BM_MagicHalving_OpenMP(benchmark::State& state) {
    HalvingArrays a(state);
    const int size = a.size;
    const int half = size / 2;
    const float* in = a.src.state->data;
    float* out = a.dst.state->data;
    for (auto _ : state) {
#pragma omp parallel for
        for (int y = 0; y < half; ++y)
            for (int x = 0; x < half; ++x) out[y * half + x] = resampling::downsample_magic_value(in, size, size, y, x);
        benchmark::DoNotOptimize(out);
        // `out` is never read afterwards. These two calls keep the compiler from dropping the
        // loop's writes.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * result_cells(size));
}

void BM_MagicHalving_BufferKernel(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    sycl::queue q(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    std::vector<float> host = source_grid(size);
    // `use_host_ptr` lets the buffer work on the vector's storage. `set_final_data(nullptr)` keeps
    // the buffer from writing back into `host` when it is destroyed.
    sycl::buffer<float, 2> src(host.data(), sycl::range<2>(size, size), {sycl::property::buffer::use_host_ptr{}});
    src.set_final_data(nullptr);
    sycl::buffer<float, 2> dst(sycl::range<2>(size / 2, size / 2));
    for (auto _ : state) {
        // The buffer overload takes the queue explicitly, while the device-array overload gets it
        // from the arrays.
        resampling::downsample_magic(dst, src, q);
        q.wait();
    }
    state.SetItemsProcessed(state.iterations() * result_cells(size));
}

BENCHMARK(BM_MagicHalving_Kernel)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagicHalving_OpenMP)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagicHalving_BufferKernel)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
