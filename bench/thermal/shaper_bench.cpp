// Thermal shaping on the host processor: the device-array shaping passes against a plain
// OpenMP loop of the same passes, and the whole export for scale.
#include "thermal/shaper_passes.hpp"
#include "thermal/shaper_plan.hpp"
#include "thermal/shaper_reference.hpp"

#include <orvo/thermal_shaper.h>

#include <benchmark/benchmark.h>

#include <sycl/sycl.hpp>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Passes per timed iteration. Each pass swaps source and destination, so after this even count the
// result is back in the first grid.
constexpr int passes = 8;

// A broad wave of amplitude 40 plus a diagonal ripple of amplitude 3, so heights stay within ±43.
std::vector<float> terrain(int size) {
    std::vector<float> cells(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            cells[static_cast<std::size_t>(y) * size + x] =
                40.0f * std::sin(0.013f * x) * std::cos(0.011f * y) + 3.0f * std::sin(0.21f * (x + y));
    return cells;
}

// The shaping arguments of one level: slope factor for a grid as wide as the world.
struct PassArguments {
    float k, g, strength, ik;
};
// Both pass benchmarks use this result, so the device and plain passes do the same arithmetic on
// the same arguments.
PassArguments arguments(int size) {
    const thermal_shaper::SlopeFactor s = thermal_shaper::slope_factor(size, 1.0f, static_cast<float>(size));
    return {s.factor, 1.5f, 0.7f, s.inverse};
}

void BM_ShapingPassesDevice(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const bool masked = state.range(1) != 0;
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    const std::size_t cells = static_cast<std::size_t>(size) * size;
    const std::vector<float> host = terrain(size);
    float* a = sycl::malloc_device<float>(cells, queue);
    float* b = sycl::malloc_device<float>(cells, queue);
    float* mask = sycl::malloc_device<float>(cells, queue);
    // The mask is filled with 0.5 once, outside the timing. Only the masked variant reads it; the
    // plain loops use a host mask of the same value.
    queue.fill(mask, 0.5f, cells).wait();
    const thermal_shaper::Extent<2> extent(size, size);
    const PassArguments arg = arguments(size);
    for (auto _ : state) {
        state.PauseTiming();
        // Copying the original terrain back before each iteration makes every iteration shape the
        // same heights rather than the previous output. The wait finishes the copy before timing
        // resumes.
        queue.memcpy(a, host.data(), cells * sizeof(float)).wait();
        state.ResumeTiming();
        float* source = a;
        float* destination = b;
        for (int pass = 0; pass < passes; ++pass) {
            if (masked) {
                thermal_shaper::submit_shaping_pass<true>(queue, source, destination, mask, extent, arg.k, arg.g,
                                                          arg.strength, arg.ik);
            } else {
                // The unmasked instantiation gets a null mask.
                thermal_shaper::submit_shaping_pass<false>(queue, source, destination, nullptr, extent, arg.k, arg.g,
                                                           arg.strength, arg.ik);
            }
            // Ping-pong: pass 0 reads `a` and writes `b`, pass 1 reads `b` and writes `a`, and so
            // on.
            std::swap(source, destination);
        }
        // The in-order queue runs the eight passes in submission order, so one wait after the last
        // pass covers them all.
        queue.wait();
    }
    // For 1024 this is 8 × 1,048,576 = 8,388,608 cell updates per iteration.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * passes * static_cast<std::int64_t>(cells));
    sycl::free(a, queue);
    sycl::free(b, queue);
    sycl::free(mask, queue);
}

void BM_ShapingPassesPlainOpenMP(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const bool masked = state.range(1) != 0;
    const std::size_t cells = static_cast<std::size_t>(size) * size;
    const std::vector<float> host = terrain(size);
    std::vector<float> a(cells), b(cells), mask(cells, 0.5f);
    const thermal_shaper::Extent<2> extent(size, size);
    const PassArguments arg = arguments(size);
    for (auto _ : state) {
        state.PauseTiming();
        a = host;
        state.ResumeTiming();
        float* source = a.data();
        float* destination = b.data();
        for (int pass = 0; pass < passes; ++pass) {
            if (masked) {
                thermal_shaper::reference::shaping_pass<true>(source, destination, mask.data(), extent, arg.k, arg.g,
                                                              arg.strength, arg.ik);
            } else {
                thermal_shaper::reference::shaping_pass<false>(source, destination, nullptr, extent, arg.k, arg.g,
                                                               arg.strength, arg.ik);
            }
            std::swap(source, destination);
        }
        // After the loop, `source` points at the last pass's output.
        benchmark::DoNotOptimize(source[0]);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * passes * static_cast<std::int64_t>(cells));
}

// The whole operation: pyramid, passes on every level, rebuild, blend.
void BM_ThermalShaperProcess(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    const std::vector<float> host = terrain(size);
    std::vector<float> heights;
    ThermalShaperParameters p{size, size, 1.0f, static_cast<float>(size), 0.5f, 1.0f, 0.6f, 1.0f};
    for (auto _ : state) {
        state.PauseTiming();
        heights = host;
        state.ResumeTiming();
        // Any non-zero status marks the run as failed.
        if (ThermalShaper_Process(&queue, heights.data(), nullptr, &p, nullptr) != 0) state.SkipWithError("status");
    }
    // Cells are counted once per call, not once per pass, so this rate is not comparable with the
    // pass benchmarks' rate.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * size * size);
}

}  // namespace

// The product gives four runs: (1024, 0), (1024, 1), (4096, 0) and (4096, 1). The second value
// selects the masked variant.
BENCHMARK(BM_ShapingPassesDevice)->ArgsProduct({{1024, 4096}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShapingPassesPlainOpenMP)->ArgsProduct({{1024, 4096}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThermalShaperProcess)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
