// One call of each operation export on a synthetic terrain, for the benchmarks of repeated calls and
// of shared cores: prepare() restores the inputs a call changes (not timed), call() runs the export.
#pragma once

#include "../common/export_parameters.hpp"
#include "../common/synthetic_terrain.hpp"
#include "../common/terrain_mesh.hpp"

#include "erosion/erosion_reference.hpp"

#include <orvo/color_transport.h>
#include <orvo/debris.h>
#include <orvo/dunes.h>
#include <orvo/erosion.h>
#include <orvo/filters.h>
#include <orvo/flow.h>
#include <orvo/lighting.h>
#include <orvo/mesh.h>
#include <orvo/thermal.h>
#include <orvo/thermal_shaper.h>

#include <benchmark/benchmark.h>
#include <omp.h>

#include <sycl/sycl.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench_calls {

// Two closures that share one call's state through the shared pointers they capture. prepare puts
// back every input the previous call overwrote, so each timed call starts from the same data. call
// runs the export on the queue it is given and returns the export's status. Callers run prepare
// before each call; an empty prepare marks an export whose inputs the benchmark does not restore.
struct ExportCall {
    std::function<void()> prepare;
    std::function<ExportStatus(QueueHandle)> call;
};

// The grids of one call, kept alive by the call's functions.
struct Grids {
    std::vector<float> input;
    std::vector<std::vector<float>> g;
    // input is the size x size synthetic terrain, and g holds count zero-filled work grids of the
    // same cell count; for example, size 512 and count 3 give three grids of 262144 floats each.
    Grids(int size, int count) : input(bench::synthetic_terrain(size)), g(count, std::vector<float>(input.size())) {}
};

// g[0] is the height grid handed to the export and restored from input; g[1] and g[2] are passed
// as the further arrays and are never reset.
inline ExportCall thermal_call(int size) {
    auto grids = std::make_shared<Grids>(size, 3);
    const ThermalParameters p = bench::thermal_full_parameters(size);
    // Copying input back into g[0] makes every timed call weather the same terrain rather than the
    // previous call's result.
    return {[grids] { grids->g[0] = grids->input; },
            [grids, p](QueueHandle q) {
                // p is captured by value, so &p points at the closure's own copy and stays valid
                // after thermal_call has returned.
                return ThermalSimulation(q, grids->g[0].data(), grids->g[1].data(), grids->g[2].data(), nullptr,
                                         nullptr, &p, nullptr);
            }};
}

inline ExportCall shaper_call(int size) {
    auto grids = std::make_shared<Grids>(size, 1);
    // Positional initialisation in the member order of ThermalShaperParameters: reordering that
    // record changes what each of these values sets.
    const ThermalShaperParameters p{size, size, 1.0f, static_cast<float>(size), 0.5f, 1.0f, 0.6f, 1.0f};
    return {[grids] { grids->g[0] = grids->input; },
            [grids, p](QueueHandle q) { return ThermalShaper_Process(q, grids->g[0].data(), nullptr, &p, nullptr); }};
}

inline ExportCall erosion_call(int size) {
    auto grids = std::make_shared<Grids>(size, 4);
    // Every term in use, cells of 75 m, eight iterations of the base count.
    const ParallelErosionParameters p = parallel_erosion::reference::every_term_in_metres(size, size, 75.0f, 8.0f);
    // Only g[0] is restored; g[1] to g[3] are passed as the further arrays and keep whatever the
    // last call left.
    return {[grids] { grids->g[0] = grids->input; },
            [grids, p](QueueHandle q) {
                return ParallelErosionSimulation(q, grids->g[0].data(), nullptr, grids->g[1].data(),
                                                 grids->g[2].data(), nullptr, grids->g[3].data(), &p, nullptr);
            }};
}

// input is passed directly and g[0] as the second array; prepare does nothing, so input must come
// through each call as it was.
inline ExportCall flow_call(int size) {
    auto grids = std::make_shared<Grids>(size, 1);
    // Value-initialised, so every member not set below stays zero.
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
    // The three colour channels are rebuilt before every call because the export receives them as
    // writable arrays.
    return {[grids] {
                for (std::size_t i = 0; i < grids->input.size(); ++i) {
                    // t lies in [0, 1]: input 0 gives t = 0.5, and input near 157.08 gives sin 1,
                    // so t = 1, g[0] = 1 and g[1] = 0.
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
    // Shade reads input and writes into g[0] to g[3], so nothing needs restoring between calls.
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
    // first_day equals last_day, so the integral spans a single day number.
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
                    // The sand layer stays between 2 and 4 everywhere; i % 977 repeats the pattern
                    // every 977 cells, out of step with the row width.
                    grids->g[1][i] = 3.0f + std::sin(0.37f * static_cast<float>(i % 977));
                }
            },
            [grids, p](QueueHandle q) {
                return DuneSimulation(q, grids->g[0].data(), grids->g[1].data(), grids->g[2].data(), &p, nullptr);
            }};
}

// Broad hills in grid widths, the heights of the rasterizer calls' mesh of 33 x 33 vertices.
inline float broad_hills(float x, float y) { return 0.1f + 0.05f * std::sin(6.0f * x) * std::cos(5.0f * y); }
// 33 x 33 gives 1089 vertices and 32 x 32 x 2 = 2048 triangles.
constexpr int mesh_side = 33;

// Shared by all three mesh calls, so they rasterize the same mesh onto the same grid.
inline MeshRasterizerParameters mesh_parameters(int size) {
    MeshRasterizerParameters p{};
    p.width = p.height = size;
    p.height_scale = 1.0f;
    p.zoom = 1.0f;
    p.displacement_scale = 0.01f;
    return p;
}

inline ExportCall render_mesh_call(int size) {
    auto grids = std::make_shared<Grids>(size, 2);
    auto mesh = std::make_shared<bench::TerrainMesh>(mesh_side, &broad_hills);
    const MeshRasterizerParameters p = mesh_parameters(size);
    // Only g[0] is cleared before each call; g[1] is passed as it stands.
    return {[grids] { std::fill(grids->g[0].begin(), grids->g[0].end(), 0.0f); },
            [grids, mesh, p](QueueHandle q) {
                MeshRasterizerParameters record = p;  // the export may write the record
                // record() only points into the mesh's vectors, which the captured shared pointer
                // keeps alive across calls.
                const MeshRasterizerMesh m = mesh->record();
                return MeshRasterizer_RenderMesh(q, &m, grids->g[0].data(), grids->g[1].data(), &record, nullptr);
            }};
}

inline ExportCall triplanar_call(int size) {
    auto grids = std::make_shared<Grids>(size, 2);
    auto mesh = std::make_shared<bench::TerrainMesh>(mesh_side, &broad_hills);
    const MeshRasterizerParameters p = mesh_parameters(size);
    return {[grids] {
                std::fill(grids->g[0].begin(), grids->g[0].end(), 0.0f);
                // Scales the terrain into a small displacement map; for example, input 400 becomes
                // 0.4.
                for (std::size_t i = 0; i < grids->input.size(); ++i) grids->g[1][i] = 0.001f * grids->input[i];
            },
            [grids, mesh, p](QueueHandle q) {
                MeshRasterizerParameters record = p;
                const MeshRasterizerMesh m = mesh->record();
                float* map = grids->g[1].data();
                // The same scaled map is passed for all three map arguments.
                return MeshRasterizer_RenderMeshWithTriplanarDisplacement(q, &m, grids->g[0].data(), map, map, map,
                                                                          &record, nullptr);
            }};
}

inline ExportCall tangent_normals_call(int size) {
    auto grids = std::make_shared<Grids>(size, 3);
    auto mesh = std::make_shared<bench::TerrainMesh>(mesh_side, &broad_hills);
    // The lookup buffer and the scaled heights are built once, here rather than in prepare, and
    // the closure keeps them alive.
    auto lookup = std::make_shared<std::vector<MeshRasterizerLookupPosition>>(grids->input.size());
    auto heights = std::make_shared<std::vector<float>>(grids->input.size());
    for (std::size_t i = 0; i < heights->size(); ++i) (*heights)[i] = 0.001f * grids->input[i];
    const MeshRasterizerParameters p = mesh_parameters(size);
    return {[] {},
            [grids, mesh, lookup, heights, p](QueueHandle q) {
                MeshRasterizerParameters record = p;
                const MeshRasterizerMesh m = mesh->record();
                auto& g = grids->g;
                return MeshRasterizer_ComputeTangentSpaceNormals(q, &m, heights->data(), g[0].data(), g[1].data(),
                                                                 g[2].data(), lookup->data(), &record, nullptr);
            }};
}

// 64 x 64 points on a jittered lattice over the grid (pixel coordinates), heights from the terrain.
inline ExportCall point_cloud_call(int size) {
    auto grids = std::make_shared<Grids>(size, 2);
    auto points = std::make_shared<std::vector<MeshRasterizerCloudPoint>>();
    constexpr int lattice = 64;
    std::uint32_t s = 12345u;
    // A linear congruential step modulo 2^32; the top 24 bits divided by 2^24 give a float in [0,
    // 1). It captures s by reference, so each draw advances the shared seed.
    const auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) * (1.0f / 16777216.0f);
    };
    // With size 512, spacing is 510 / 64 = 7.96875, and px = 1 + (x + r) * spacing stays below 1 +
    // 64 * 7.96875 = 511, so every cell index lands inside the grid.
    const float spacing = static_cast<float>(size - 2) / lattice;
    for (int y = 0; y < lattice; ++y)
        for (int x = 0; x < lattice; ++x) {
            // px is drawn before py, so the order of these two lines fixes the sequence of points.
            const float px = 1.0f + (static_cast<float>(x) + next()) * spacing;
            const float py = 1.0f + (static_cast<float>(y) + next()) * spacing;
            const std::size_t cell = static_cast<std::size_t>(py) * static_cast<std::size_t>(size) +
                                     static_cast<std::size_t>(px);
            points->push_back({px, py, grids->input[cell]});
        }
    MeshRasterizerParameters p{};
    p.width = p.height = size;
    // 64 x 64 = 4096, the number of points pushed above.
    p.point_count = lattice * lattice;
    return {[] {},
            [grids, points, p](QueueHandle q) {
                MeshRasterizerParameters record = p;
                return MeshRasterizer_RenderPointCloud(q, points->data(), grids->g[0].data(), grids->g[1].data(),
                                                       nullptr, nullptr, nullptr, &record, nullptr);
            }};
}

inline ExportCall median_call(int size) {
    auto grids = std::make_shared<Grids>(size, 1);
    const MedianFilterParameters p{static_cast<std::uint32_t>(size), 2, 1};
    // g[0] is restored before each call because the filter receives it as its only grid.
    return {[grids] { grids->g[0] = grids->input; },
            [grids, p](QueueHandle q) { return MedianFilter(q, grids->g[0].data(), &p); }};
}

// 512 instances of four 16 x 16 domes.
inline ExportCall stamp_call(int size) {
    // Four dome kinds of 16 x 16 values are stored kind after kind, so stamps holds 4 x 256 = 1024
    // floats.
    constexpr int stamp = 16, kinds = 4, count = 512;
    auto grids = std::make_shared<Grids>(size, 2);
    auto stamps = std::make_shared<std::vector<float>>();
    for (int k = 0; k < kinds; ++k)
        for (int y = 0; y < stamp; ++y)
            for (int x = 0; x < stamp; ++x) {
                // Offsets run from -0.9375 to 0.9375. A corner has d2 = 1.76 and gets 0, while
                // kind 3 peaks near 16 at the centre.
                const float dx = (x - 7.5f) / 8.0f, dy = (y - 7.5f) / 8.0f, d2 = dx * dx + dy * dy;
                stamps->push_back(d2 < 1.0f ? (k + 1) * 4.0f * std::sqrt(1.0f - d2) : 0.0f);
            }
    auto placed = std::make_shared<std::vector<StampInstance>>();
    std::uint32_t s = 777u;
    const auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) * (1.0f / 16777216.0f);
    };
    for (int i = 0; i < count; ++i)
        placed->push_back({next() * size, next() * size, static_cast<std::uint32_t>(i % kinds), 0.0f});
    auto instances = std::make_shared<std::vector<StampInstance>>();
    // stamp * kinds = 64 is the row count of the stamps buffer when its kinds are stacked one
    // below another.
    const StampInstancerParameters p{size, size, stamp, stamp * kinds, stamp, stamp, count};
    return {[grids, placed, instances] {
                grids->g[0] = grids->input;
                *instances = *placed;
            },
            [grids, stamps, instances, p](QueueHandle q) {
                return StampInstancer_Populate(q, grids->g[0].data(), grids->g[1].data(), stamps->data(),
                                               instances->data(), &p, nullptr);
            }};
}

inline ExportCall cellular_call(int size) {
    auto grids = std::make_shared<Grids>(size, 2);
    Cellular3DParameters p{};
    p.width = p.height = size;
    p.scale = 32.0f;
    p.shrink = 0.1f;
    p.extent_x = p.extent_y = p.extent_z = 1.0f;
    p.jitter_x = p.jitter_y = p.jitter_z = 1.0f;
    p.seed = 1;
    p.z_divisor = p.z_multiplier = 1.0f;
    return {[grids, size] {
                for (std::size_t i = 0; i < grids->input.size(); ++i)
                    grids->g[0][i] = 0.5f + grids->input[i] / (1.0f * static_cast<float>(size) + 8.0f);
            },
            [grids, p](QueueHandle q) {
                Cellular3DParameters record = p;  // the export writes the scale back
                return Cellular3D_Render(q, grids->g[0].data(), nullptr, grids->g[1].data(), &record, nullptr);
            }};
}

// 1024 rocks (one batch).
inline ExportCall debris_call(int size) {
    // g[0] holds the heights and is restored; g[1] to g[3] are the further output arrays.
    auto grids = std::make_shared<Grids>(size, 4);
    const DebrisParameters p = bench::debris_scatter(size, 1024);
    return {[grids] { grids->g[0] = grids->input; },
            [grids, p](QueueHandle q) {
                auto& g = grids->g;
                return DebrisSimulation(q, g[0].data(), g[1].data(), g[2].data(), g[3].data(), &p, nullptr);
            }};
}

// Times the second and later calls of an export on a fresh in-order queue of the host processor,
// on `threads` threads: the first call is not timed, nor is prepare() before each call.
inline void time_later_calls(benchmark::State& state, const ExportCall& c, int threads) {
    // The previous OpenMP thread count is saved here and put back at the end, so later benchmarks
    // in the same process start from it.
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    // The queue's address is passed as the QueueHandle, and the queue lives only for this
    // benchmark run.
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    c.prepare();
    // This untimed first call goes through the same prepare and call as the timed ones.
    if (c.call(&queue) != ORVO_STATUS_OK) state.SkipWithError("the first call failed");
    for (auto _ : state) {
        state.PauseTiming();
        c.prepare();
        state.ResumeTiming();
        if (c.call(&queue) != ORVO_STATUS_OK) state.SkipWithError("a call failed");
    }
    // Records the thread count beside the timings, so runs with different counts can be told
    // apart.
    state.counters["threads"] = threads;
    omp_set_num_threads(before);
}

struct NamedExport {
    const char* name;
    ExportCall (*make)(int size);
};

// The table is a function-local static, so its entries keep fixed addresses for the whole program;
// the registration lambdas hold references to them.
inline const std::vector<NamedExport>& every_export() {
    static const std::vector<NamedExport> all{
        {"ThermalSimulation", &thermal_call},  {"ThermalShaper_Process", &shaper_call},
        {"ParallelErosionSimulation", &erosion_call}, {"FlowSimulation", &flow_call},
        {"ColorTransportSimulation", &color_transport_call}, {"Shade", &shade_call},
        {"SunLightIntegral", &sun_light_call}, {"DuneSimulation", &dune_call},
        {"MeshRasterizer_RenderMesh", &render_mesh_call},
        {"MeshRasterizer_RenderMeshWithTriplanarDisplacement", &triplanar_call},
        {"MeshRasterizer_ComputeTangentSpaceNormals", &tangent_normals_call},
        {"MeshRasterizer_RenderPointCloud", &point_cloud_call}, {"MedianFilter", &median_call},
        {"StampInstancer_Populate", &stamp_call}, {"Cellular3D_Render", &cellular_call},
        {"DebrisSimulation", &debris_call}};
    return all;
}

}  // namespace bench_calls
