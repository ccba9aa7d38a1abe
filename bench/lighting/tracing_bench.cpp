// Shade with the sun-shadow or the ambient-occlusion tracer on the host processor, against the
// plain OpenMP loops marching the same lines with the same per-item function. Both sides also
// make the normals and compose the light, which costs little beside the marching.
#include "lighting/lighting_reference.hpp"

#include "../common/synthetic_terrain.hpp"

#include <orvo/lighting.h>

#include <benchmark/benchmark.h>

#include <sycl/sycl.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using bench::synthetic_terrain;

// arg 1: the sun-disk mode (shadows) or the icosphere subdivisions (occlusion).
LightingParameters traced(int size, bool shadows, int arg) {
    LightingParameters p{};
    p.width = p.height = size;
    p.terrain_size = static_cast<float>(size);
    p.height_scale = 1.0f;
    p.sun_direction[0] = 0.6f;
    p.sun_direction[1] = -0.35f;
    p.sun_direction[2] = 0.4f;
    p.sun_angular_size = 0.53f;
    p.intensity = p.sun_intensity = 1.0f;
    p.sky_intensity = 0.4f;
    p.sun_color[0] = p.sun_color[1] = p.sun_color[2] = 1.0f;
    p.sky_color[0] = p.sky_color[1] = p.sky_color[2] = 1.0f;
    p.output_multiplier = 1.0f;
    p.sun_enabled = shadows ? 1 : 0;
    p.shadows_enabled = shadows ? 1 : 0;
    p.sun_disk_mode = shadows ? arg : 0;
    p.sky_enabled = shadows ? 0 : 1;
    p.ao_enabled = shadows ? 0 : 1;
    p.ao_subdivisions = shadows ? 0 : arg;
    return p;
}

// Marching steps per call: directions x lines x steps.
void set_rates(benchmark::State& state, const LightingParameters& p) {
    const lighting::reference::RaySets rays(p);
    const std::int64_t directions = static_cast<std::int64_t>(p.shadows_enabled ? rays.sun_directions.size()
                                                                                : rays.ao_directions.size());
    state.SetItemsProcessed(state.iterations() * directions * p.width * p.height);
    state.counters["directions"] = static_cast<double>(directions);
}

void run_export(benchmark::State& state, bool shadows) {
    const int size = static_cast<int>(state.range(0));
    const LightingParameters p = traced(size, shadows, static_cast<int>(state.range(1)));
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    std::vector<float> heights = synthetic_terrain(size), diffuse(heights.size()), visibility(heights.size()),
                       occlusion(heights.size()), r(heights.size()), g(heights.size()), b(heights.size());
    for (auto _ : state) {
        if (Shade(&queue, heights.data(), diffuse.data(), visibility.data(), occlusion.data(), r.data(), g.data(),
                  b.data(), nullptr, nullptr, nullptr, &p, nullptr) != ORVO_STATUS_OK)
            state.SkipWithError("Shade failed");
        benchmark::DoNotOptimize(r.data());
    }
    set_rates(state, p);
}

void run_loops(benchmark::State& state, bool shadows) {
    const int size = static_cast<int>(state.range(0));
    const LightingParameters p = traced(size, shadows, static_cast<int>(state.range(1)));
    std::vector<float> heights = synthetic_terrain(size), diffuse(heights.size()), visibility(heights.size()),
                       occlusion(heights.size()), r(heights.size()), g(heights.size()), b(heights.size());
    for (auto _ : state) {
        const std::unique_ptr<lighting::reference::Normal[]> normals(new lighting::reference::Normal[heights.size()]);
        const std::unique_ptr<int[]> photons(new int[heights.size()]);
        lighting::reference::shade_traced(p, heights.data(), diffuse.data(), visibility.data(), occlusion.data(),
                                          r.data(), g.data(), b.data(), nullptr, nullptr, nullptr, normals.get(),
                                          photons.get());
        benchmark::DoNotOptimize(r.data());
    }
    set_rates(state, p);
}

void BM_ShadowsExport(benchmark::State& state) { run_export(state, true); }
void BM_ShadowsReferenceLoops(benchmark::State& state) { run_loops(state, true); }
void BM_OcclusionExport(benchmark::State& state) { run_export(state, false); }
void BM_OcclusionReferenceLoops(benchmark::State& state) { run_loops(state, false); }

}  // namespace

BENCHMARK(BM_ShadowsExport)->ArgsProduct({{512, 1024}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShadowsReferenceLoops)->ArgsProduct({{512, 1024}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OcclusionExport)->ArgsProduct({{512, 1024}, {2, 3}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OcclusionReferenceLoops)
    ->ArgsProduct({{512, 1024}, {2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
