// One call of each operation export on a synthetic terrain, for the benchmarks of repeated calls and
// of shared cores: prepare() restores the inputs a call changes (not timed), call() runs the export.
#pragma once

#include "../common/export_parameters.hpp"
#include "../common/synthetic_terrain.hpp"

#include "erosion/erosion_reference.hpp"

#include <orvo/color_transport.h>
#include <orvo/dunes.h>
#include <orvo/erosion.h>
#include <orvo/flow.h>
#include <orvo/lighting.h>
#include <orvo/thermal.h>
#include <orvo/thermal_shaper.h>

#include <benchmark/benchmark.h>
#include <omp.h>

#include <sycl/sycl.hpp>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench_calls {

struct ExportCall {
    std::function<void()> prepare;
    std::function<ExportStatus(QueueHandle)> call;
};

// The grids of one call, kept alive by the call's functions.
struct Grids {
    std::vector<float> input;
    std::vector<std::vector<float>> g;
    Grids(int size, int count) : input(bench::synthetic_terrain(size)), g(count, std::vector<float>(input.size())) {}
};

inline ExportCall thermal_call(int size) {
    auto grids = std::make_shared<Grids>(size, 3);
    const ThermalParameters p = bench::thermal_full_parameters(size);
    return {[grids] { grids->g[0] = grids->input; },
            [grids, p](QueueHandle q) {
                return ThermalSimulation(q, grids->g[0].data(), grids->g[1].data(), grids->g[2].data(), nullptr,
                                         nullptr, &p, nullptr);
            }};
}

inline ExportCall shaper_call(int size) {
    auto grids = std::make_shared<Grids>(size, 1);
    const ThermalShaperParameters p{size, size, 1.0f, static_cast<float>(size), 0.5f, 1.0f, 0.6f, 1.0f};
    return {[grids] { grids->g[0] = grids->input; },
            [grids, p](QueueHandle q) { return ThermalShaper_Process(q, grids->g[0].data(), nullptr, &p, nullptr); }};
}

inline ExportCall erosion_call(int size) {
    auto grids = std::make_shared<Grids>(size, 4);
    // Every term in use, cells of 75 m, eight iterations of the base count.
    const ParallelErosionParameters p = parallel_erosion::reference::every_term_in_metres(size, size, 75.0f, 8.0f);
    return {[grids] { grids->g[0] = grids->input; },
            [grids, p](QueueHandle q) {
                return ParallelErosionSimulation(q, grids->g[0].data(), nullptr, grids->g[1].data(),
                                                 grids->g[2].data(), nullptr, grids->g[3].data(), &p, nullptr);
            }};
}

inline ExportCall flow_call(int size) {
    auto grids = std::make_shared<Grids>(size, 1);
    FlowParameters p{};
    p.width = p.height = size;
    p.trace_length = 0.25f;
    p.raise = 1.0f;
    p.seed = 1;
    return {[] {},
            [grids, p](QueueHandle q) {
                return FlowSimulation(q, grids->input.data(), grids->g[0].data(), nullptr, &p, nullptr);
            }};
}

inline ExportCall color_transport_call(int size) {
    auto grids = std::make_shared<Grids>(size, 3);
    ColorTransportParameters p{};
    p.width = p.height = size;
    p.trace_length = 0.25f;
    p.color_inertia = 0.5f;
    p.blend = 0.5f;
    p.raise = 1.0f;
    p.carry_length = 0.3f;
    p.seed = 1;
    return {[grids] {
                for (std::size_t i = 0; i < grids->input.size(); ++i) {
                    const float t = 0.5f + 0.5f * std::sin(0.01f * grids->input[i]);
                    grids->g[0][i] = t;
                    grids->g[1][i] = 1.0f - t;
                    grids->g[2][i] = 0.5f;
                }
            },
            [grids, p](QueueHandle q) {
                return ColorTransportSimulation(q, grids->input.data(), grids->g[0].data(), grids->g[1].data(),
                                                grids->g[2].data(), nullptr, nullptr, &p, nullptr);
            }};
}

inline ExportCall shade_call(int size) {
    auto grids = std::make_shared<Grids>(size, 4);
    const LightingParameters p = bench::sun_and_sky(size);
    return {[] {},
            [grids, p](QueueHandle q) {
                auto& g = grids->g;
                return Shade(q, grids->input.data(), g[0].data(), nullptr, nullptr, g[1].data(), g[2].data(),
                             g[3].data(), nullptr, nullptr, nullptr, &p, nullptr);
            }};
}

inline ExportCall sun_light_call(int size) {
    auto grids = std::make_shared<Grids>(size, 1);
    LightingParameters p{};
    p.width = p.height = size;
    p.terrain_size = static_cast<float>(size);
    p.height_scale = 1.0f;
    p.first_day = p.last_day = 172;
    p.latitude = 45.0f;
    p.extinction = 0.2f;
    return {[] {},
            [grids, p](QueueHandle q) {
                return SunLightIntegral(q, grids->input.data(), grids->g[0].data(), &p, nullptr);
            }};
}

inline ExportCall dune_call(int size) {
    auto grids = std::make_shared<Grids>(size, 3);
    DuneParameters p{};
    p.width = p.height = size;
    p.duration = 0.0039f;  // 10 steps
    p.angle = 33.0f;
    p.terrain_size = static_cast<float>(size);
    p.height_scale = 1.0f;
    return {[grids] {
                for (std::size_t i = 0; i < grids->input.size(); ++i) {
                    grids->g[0][i] = grids->input[i];
                    grids->g[1][i] = 3.0f + std::sin(0.37f * static_cast<float>(i % 977));
                }
            },
            [grids, p](QueueHandle q) {
                return DuneSimulation(q, grids->g[0].data(), grids->g[1].data(), grids->g[2].data(), &p, nullptr);
            }};
}

// Times the second and later calls of an export on a fresh in-order queue of the host processor,
// on `threads` threads: the first call is not timed, nor is prepare() before each call.
inline void time_later_calls(benchmark::State& state, const ExportCall& c, int threads) {
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    c.prepare();
    if (c.call(&queue) != ORVO_STATUS_OK) state.SkipWithError("the first call failed");
    for (auto _ : state) {
        state.PauseTiming();
        c.prepare();
        state.ResumeTiming();
        if (c.call(&queue) != ORVO_STATUS_OK) state.SkipWithError("a call failed");
    }
    state.counters["threads"] = threads;
    omp_set_num_threads(before);
}

struct NamedExport {
    const char* name;
    ExportCall (*make)(int size);
};

inline const std::vector<NamedExport>& every_export() {
    static const std::vector<NamedExport> all{
        {"ThermalSimulation", &thermal_call},  {"ThermalShaper_Process", &shaper_call},
        {"ParallelErosionSimulation", &erosion_call}, {"FlowSimulation", &flow_call},
        {"ColorTransportSimulation", &color_transport_call}, {"Shade", &shade_call},
        {"SunLightIntegral", &sun_light_call}, {"DuneSimulation", &dune_call}};
    return all;
}

}  // namespace bench_calls
