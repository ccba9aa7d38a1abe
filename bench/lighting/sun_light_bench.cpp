// SunLightIntegral on the host processor against the plain OpenMP loops, which make the same
// samples and march the same lines with the same per-item function: one summer day and a whole
// year, on grids of 512 and 1024 cells square (traced on their half grids).
#include "lighting/sun_light_reference.hpp"

#include "../common/synthetic_terrain.hpp"

#include <orvo/lighting.h>

#include <benchmark/benchmark.h>

#include <sycl/sycl.hpp>

#include <cstdint>
#include <vector>

namespace {

using bench::synthetic_terrain;

// arg 0: grid side; arg 1: days (1: the summer solstice; otherwise from the first of January).
LightingParameters integral(int size, int days) {
    LightingParameters p{};
    p.width = p.height = size;
    p.terrain_size = static_cast<float>(size);
    p.height_scale = 1.0f;
    p.first_day = days == 1 ? 172 : 1;
    p.last_day = p.first_day + days - 1;
    p.latitude = 45.0f;
    p.extinction = 0.2f;
    return p;
}

// Marching steps per call: kept samples x lines x steps on the half grid.
void set_rates(benchmark::State& state, const LightingParameters& p) {
    const lighting::reference::SunSampleSet samples(p);
    const auto kept = static_cast<std::int64_t>(samples.directions.size());
    state.SetItemsProcessed(state.iterations() * kept * (p.width / 2) * (p.height / 2));
    state.counters["kept"] = static_cast<double>(kept);
}

void BM_SunLightExport(benchmark::State& state) {
    const LightingParameters p = integral(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    std::vector<float> heights = synthetic_terrain(p.width), exposure(heights.size());
    for (auto _ : state) {
        if (SunLightIntegral(&queue, heights.data(), exposure.data(), &p, nullptr) != ORVO_STATUS_OK)
            state.SkipWithError("SunLightIntegral failed");
        benchmark::DoNotOptimize(exposure.data());
    }
    set_rates(state, p);
}

void BM_SunLightReferenceLoops(benchmark::State& state) {
    const LightingParameters p = integral(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::vector<float> heights = synthetic_terrain(p.width);
    std::vector<float> exposure(heights.size());
    for (auto _ : state) {
        lighting::reference::sun_light_integral(p, heights.data(), exposure.data());
        benchmark::DoNotOptimize(exposure.data());
    }
    set_rates(state, p);
}

}  // namespace

BENCHMARK(BM_SunLightExport)->ArgsProduct({{512, 1024}, {1, 365}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SunLightReferenceLoops)
    ->ArgsProduct({{512, 1024}, {1, 365}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
