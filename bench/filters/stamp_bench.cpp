// Stamp instancing on the host processor: 10,000 instances of 32 x 32 stamps on a 4096 x 4096
// terrain, the export against the plain OpenMP loops on the same per-item functions.
#include "common/synthetic_terrain.hpp"
#include "filters/stamp_reference.hpp"

#include <orvo/filters.h>

#include <benchmark/benchmark.h>
#include <sycl/sycl.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The 4096 x 4096 terrain gets 10,000 instances of four stamp kinds, each 32 x 32, so 10,240,000
// texels per run.
constexpr int side = 4096, stamp = 32, stamp_kinds = 4, instance_count = 10000;

struct Scene {
    // The fourth value, 32 x 4 = 128, matches the rows of `stamps`, where the four stamps follow
    // one another row by row.
    StampInstancerParameters p{side, side, stamp, stamp * stamp_kinds, stamp, stamp, instance_count};
    std::vector<float> terrain = bench::synthetic_terrain(side);
    std::vector<float> stamps;
    std::vector<StampInstance> instances;

    Scene() {
        // Domes of four heights, zero (transparent) outside the circle.
        for (int k = 0; k < stamp_kinds; ++k)
            for (int y = 0; y < stamp; ++y)
                for (int x = 0; x < stamp; ++x) {
                    // Centre 15.5 and divisor 16 fit the dome's circle into the stamp: at x = y =
                    // 15, d2 is about 0.002, so the kinds peak just under 4, 8, 12 and 16.
                    const float dx = (x - 15.5f) / 16.0f, dy = (y - 15.5f) / 16.0f;
                    const float d2 = dx * dx + dy * dy;
                    stamps.push_back(d2 < 1.0f ? (k + 1) * 4.0f * std::sqrt(1.0f - d2) : 0.0f);
                }
        // A fixed seed makes both benchmarks place the same instances; unsigned wrap-around keeps
        // each step modulo 2^32, and the top 24 bits scaled by 2^-24 give a value in [0, 1).
        std::uint32_t s = 12345u;
        auto next = [&] {
            s = s * 1664525u + 1013904223u;
            return static_cast<float>(s >> 8) * (1.0f / 16777216.0f);
        };
        // A braced list evaluates left to right, so the first draw is x and the second y, both in
        // [0, 4096); the kinds cycle 0..3.
        for (int i = 0; i < instance_count; ++i)
            instances.push_back({next() * side, next() * side, static_cast<std::uint32_t>(i % stamp_kinds), 0.0f});
    }
};

// Times `run(heights, ids, instances)` on fresh copies of the terrain and the instances.
template <class Run>
void time_populate(benchmark::State& state, const Scene& scene, Run&& run) {
    // ids is allocated once and not reset between iterations; heights and instances are copied
    // back untimed before each run.
    std::vector<float> heights, ids(scene.terrain.size());
    std::vector<StampInstance> instances;
    for (auto _ : state) {
        state.PauseTiming();
        heights = scene.terrain;
        instances = scene.instances;
        state.ResumeTiming();
        run(heights, ids, instances);
        benchmark::DoNotOptimize(heights.data());
    }
    state.counters["texels/s"] = benchmark::Counter(static_cast<double>(instance_count) * stamp * stamp,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_StampInstancer(benchmark::State& state) {
    // The scene is built once, before any timing.
    const Scene scene;
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    time_populate(state, scene, [&](std::vector<float>& heights, std::vector<float>& ids, std::vector<StampInstance>& instances) {
        if (StampInstancer_Populate(&queue, heights.data(), ids.data(), scene.stamps.data(), instances.data(), &scene.p,
                                    nullptr) != ORVO_STATUS_OK)
            state.SkipWithError("StampInstancer_Populate failed");
    });
}
BENCHMARK(BM_StampInstancer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StampPlainLoops(benchmark::State& state) {
    const Scene scene;
    time_populate(state, scene, [&](std::vector<float>& heights, std::vector<float>& ids, std::vector<StampInstance>& instances) {
        stamp_instancer::reference::populate(scene.p, heights, ids, scene.stamps, instances);
    });
}
BENCHMARK(BM_StampPlainLoops)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
