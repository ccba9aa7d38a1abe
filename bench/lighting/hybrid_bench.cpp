// Shade with the hybrid ambient occlusion (3 levels, 4 subdivisions) on the host processor,
// against the plain OpenMP loops that halve, trace, double and correct with the same per-cell
// and per-item functions. Both sides also make the normals and the diffuse term and compose the
// light, which costs little beside the tracing.
#include "lighting/hybrid_reference.hpp"

#include "../common/synthetic_terrain.hpp"

#include <orvo/lighting.h>

#include <benchmark/benchmark.h>

#include <sycl/sycl.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using bench::synthetic_terrain;

LightingParameters hybrid(int size) {
    LightingParameters p{};
    p.width = p.height = size;
    p.terrain_size = static_cast<float>(size);
    p.height_scale = 1.0f;
    p.sun_direction[0] = 0.6f;
    p.sun_direction[1] = -0.35f;
    p.sun_direction[2] = 0.4f;
    p.intensity = p.sun_intensity = 1.0f;
    p.sky_intensity = 0.4f;
    p.sun_color[0] = p.sun_color[1] = p.sun_color[2] = 1.0f;
    p.sky_color[0] = p.sky_color[1] = p.sky_color[2] = 1.0f;
    p.output_multiplier = 1.0f;
    p.sun_enabled = 1;
    p.sky_enabled = 1;
    p.ao_enabled = 1;
    p.ao_mode = 1;
    p.hybrid_ao_subdivisions = 4;
    p.hybrid_ao_levels = 3;
    return p;
}

// Cells of the full grid per call.
void set_rates(benchmark::State& state, const LightingParameters& p) {
    state.SetItemsProcessed(state.iterations() * p.width * p.height);
}

void BM_HybridExport(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const LightingParameters p = hybrid(size);
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    std::vector<float> heights = synthetic_terrain(size), diffuse(heights.size()), occlusion(heights.size()),
                       r(heights.size()), g(heights.size()), b(heights.size());
    for (auto _ : state) {
        if (Shade(&queue, heights.data(), diffuse.data(), nullptr, occlusion.data(), r.data(), g.data(), b.data(),
                  nullptr, nullptr, nullptr, &p, nullptr) != ORVO_STATUS_OK)
            state.SkipWithError("Shade failed");
        benchmark::DoNotOptimize(r.data());
    }
    set_rates(state, p);
}

void BM_HybridReferenceLoops(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const LightingParameters p = hybrid(size);
    std::vector<float> heights = synthetic_terrain(size), diffuse(heights.size()), occlusion(heights.size()),
                       r(heights.size()), g(heights.size()), b(heights.size());
    for (auto _ : state) {
        const std::unique_ptr<lighting::reference::Normal[]> normals(new lighting::reference::Normal[heights.size()]);
        const std::unique_ptr<int[]> photons(new int[heights.size()]);
        lighting::reference::shade_hybrid(p, heights.data(), diffuse.data(), occlusion.data(), r.data(), g.data(),
                                          b.data(), normals.get(), photons.get());
        benchmark::DoNotOptimize(r.data());
    }
    set_rates(state, p);
}

}  // namespace

// The CPU column is the whole process's (every team thread and the shading call's two task
// threads), which a busy machine disturbs less than the wall-clock time.
BENCHMARK(BM_HybridExport)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_HybridReferenceLoops)
    ->Arg(512)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
