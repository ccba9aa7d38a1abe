// The sun-shadow and ambient-occlusion tracers on the host processor against the plain OpenMP
// loops marching the same lines with the same per-item function: the tracers alone on grids
// prepared once, and whole Shade calls (which also make the normals, run the two preparation
// tasks on threads of their own and compose the light).
#include "lighting/lighting_reference.hpp"
#include "lighting/lighting_sycl.hpp"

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
    // Exactly one tracer is switched on, chosen by shadows: for example traced(512, true, 4) gives
    // sun, shadows and sun_disk_mode 4 with sky and occlusion off, while traced(512, false, 3)
    // gives sky and occlusion with ao_subdivisions 3 and sun_disk_mode 0.
    LightingParameters p{};
    p.width = p.height = size;
    p.terrain_size = static_cast<float>(size);
    p.height_scale = 1.0f;
    // A fixed sun direction shared by both sides, so the export and the loops build their ray sets
    // from the same values and trace the same lines.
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
    // The ray sets are rebuilt from p only to count directions; set_rates runs after the timed
    // loop, so building them is never measured.
    const lighting::reference::RaySets rays(p);
    // The set counted follows shadows_enabled, which traced sets equal to the shadows flag, so
    // shadow runs count sun directions and occlusion runs count occlusion directions.
    const std::int64_t directions = static_cast<std::int64_t>(p.shadows_enabled ? rays.sun_directions.size()
                                                                                : rays.ao_directions.size());
    // Items are directions times every cell of the grid: for example a 1024 × 1024 grid with 10
    // directions gives 10,485,760 items per iteration.
    state.SetItemsProcessed(state.iterations() * directions * p.width * p.height);
    state.counters["directions"] = static_cast<double>(directions);
}

// Whole Shade calls through the export: visibility and occlusion grids are passed so the traced
// results are written, and the remaining optional outputs are passed as null.
void run_export(benchmark::State& state, bool shadows) {
    const int size = static_cast<int>(state.range(0));
    const LightingParameters p = traced(size, shadows, static_cast<int>(state.range(1)));
    // The queue is made once, before the timed loop, so its setup is not measured.
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    std::vector<float> heights = synthetic_terrain(size), diffuse(heights.size()), visibility(heights.size()),
                       occlusion(heights.size()), r(heights.size()), g(heights.size()), b(heights.size());
    for (auto _ : state) {
        // SkipWithError ends the benchmark loop at its next check and reports the error in place
        // of timings.
        if (Shade(&queue, heights.data(), diffuse.data(), visibility.data(), occlusion.data(), r.data(), g.data(),
                  b.data(), nullptr, nullptr, nullptr, &p, nullptr) != ORVO_STATUS_OK)
            state.SkipWithError("Shade failed");
        // Keeps the compiler from treating the colour output as unused and dropping the call.
        benchmark::DoNotOptimize(r.data());
    }
    set_rates(state, p);
}

// The loops counterpart of run_export, calling the reference shade_traced on the same inputs and
// outputs.
void run_loops(benchmark::State& state, bool shadows) {
    const int size = static_cast<int>(state.range(0));
    const LightingParameters p = traced(size, shadows, static_cast<int>(state.range(1)));
    std::vector<float> heights = synthetic_terrain(size), diffuse(heights.size()), visibility(heights.size()),
                       occlusion(heights.size()), r(heights.size()), g(heights.size()), b(heights.size());
    for (auto _ : state) {
        // The normals and photon buffers are allocated inside the timed loop, so each iteration
        // pays their allocation and first touch.
        const std::unique_ptr<lighting::reference::Normal[]> normals(new lighting::reference::Normal[heights.size()]);
        const std::unique_ptr<int[]> photons(new int[heights.size()]);
        lighting::reference::shade_traced(p, heights.data(), diffuse.data(), visibility.data(), occlusion.data(),
                                          r.data(), g.data(), b.data(), nullptr, nullptr, nullptr, normals.get(),
                                          photons.get());
        benchmark::DoNotOptimize(r.data());
    }
    set_rates(state, p);
}

// The tracer alone: the kernels on buffers, the normals and the ray sets made once.
void run_tracer(benchmark::State& state, bool shadows) {
    const int size = static_cast<int>(state.range(0));
    const LightingParameters p = traced(size, shadows, static_cast<int>(state.range(1)));
    // Made once, before timing; its vectors stay alive for the whole function, which the buffers
    // made over their data below rely on.
    const lighting::reference::RaySets rays(p);
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    const sycl::range<2> grid(static_cast<std::size_t>(size), static_cast<std::size_t>(size));
    std::vector<float> host_heights = synthetic_terrain(size), output(host_heights.size());
    // Both buffers wrap the host vectors; under SYCL buffer rules the results in out are written
    // back to output when the buffer is destroyed at the end of the function.
    sycl::buffer<float, 2> heights(host_heights.data(), grid), out(output.data(), grid);
    // counts receives the photon map that the shadow tracer reads, and sums is the accumulator
    // that the occlusion tracer is given.
    sycl::buffer<int, 2> counts(grid);
    sycl::buffer<std::int64_t, 2> sums(grid);
    sycl::buffer<lighting::reference::Normal, 2> normals(grid);
    // Normals and photon map are made once, untimed, so the loop measures only the chosen tracer.
    lighting::compute_normals_and_init_photonmap(p, heights, counts, normals, queue);
    // Both references point into rays, so d and o stay valid as long as the buffers built over
    // them.
    const auto& d = shadows ? rays.sun_directions : rays.ao_directions;
    const auto& o = shadows ? rays.sun_offsets : rays.ao_offsets;
    sycl::buffer<lighting::Direction, 1> directions(d.data(), sycl::range<1>(d.size()));
    sycl::buffer<lighting::Offset, 1> offsets(o.data(), sycl::range<1>(o.size()));
    // The direction count is passed to the kernels as a 32-bit integer.
    const auto n = static_cast<std::int32_t>(d.size());
    for (auto _ : state) {
        if (shadows) {
            lighting::raytrace_sun_visibility(p, heights, counts, out, directions, offsets, queue, n);
        } else {
            // The clear is inside the timed part, as is the loops' zeroing, so every occlusion
            // pass starts from zeroed sums and both sides time the same work.
            lighting::clear_sums(sums, queue);
            lighting::raytrace_ao(p, heights, normals, out, sums, directions, offsets, queue, n, rays.ao_total);
        }
        // Blocks until the queued kernels finish, so each iteration's time covers the whole pass,
        // and rethrows any asynchronous error.
        queue.wait_and_throw();
    }
    set_rates(state, p);
}

// The same split as run_tracer on plain vectors: the normals and photon map are made before
// timing, and only the chosen reference tracer runs in the loop.
void run_tracer_loops(benchmark::State& state, bool shadows) {
    const int size = static_cast<int>(state.range(0));
    const LightingParameters p = traced(size, shadows, static_cast<int>(state.range(1)));
    const lighting::reference::RaySets rays(p);
    const std::vector<float> heights = synthetic_terrain(size);
    std::vector<float> output(heights.size());
    std::vector<int> counts(heights.size());
    std::vector<std::int64_t> sums(heights.size());
    std::vector<lighting::reference::Normal> normals(heights.size());
    lighting::reference::normals_and_photon_map(p, heights.data(), normals.data(), counts.data());
    for (auto _ : state) {
        if (shadows) {
            lighting::reference::raytrace_shadows(p, heights.data(), rays.sun_directions, rays.sun_offsets,
                                                  counts.data(), output.data());
        } else {
            // The zeroing runs over every cell through for_each_cell, inside the timed part,
            // matching clear_sums.
            lighting::reference::for_each_cell(p, [&](std::int64_t i) { sums[i] = 0; });
            lighting::reference::raytrace_ao(p, heights.data(), normals.data(), rays.ao_directions, rays.ao_offsets,
                                             rays.ao_total, sums.data(), output.data());
        }
        benchmark::DoNotOptimize(output.data());
    }
    set_rates(state, p);
}

// Each wrapper fixes the shadows flag, so one function body serves both tracers.
void BM_ShadowTracer(benchmark::State& state) { run_tracer(state, true); }
void BM_ShadowTracerLoops(benchmark::State& state) { run_tracer_loops(state, true); }
void BM_OcclusionTracer(benchmark::State& state) { run_tracer(state, false); }
void BM_OcclusionTracerLoops(benchmark::State& state) { run_tracer_loops(state, false); }

void BM_ShadowsExport(benchmark::State& state) { run_export(state, true); }
void BM_ShadowsReferenceLoops(benchmark::State& state) { run_loops(state, true); }
void BM_OcclusionExport(benchmark::State& state) { run_export(state, false); }
void BM_OcclusionReferenceLoops(benchmark::State& state) { run_loops(state, false); }

}  // namespace

// The second argument is the sun-disk mode (1 or 4) for the shadow benchmarks and the icosphere
// subdivisions (2 or 3) for the occlusion ones; ArgsProduct gives four runs per benchmark, and
// real time is used because the work runs on other threads.
BENCHMARK(BM_ShadowTracer)->ArgsProduct({{512, 1024}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShadowTracerLoops)->ArgsProduct({{512, 1024}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OcclusionTracer)->ArgsProduct({{512, 1024}, {2, 3}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OcclusionTracerLoops)->ArgsProduct({{512, 1024}, {2, 3}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShadowsExport)->ArgsProduct({{512, 1024}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShadowsReferenceLoops)->ArgsProduct({{512, 1024}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OcclusionExport)->ArgsProduct({{512, 1024}, {2, 3}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OcclusionReferenceLoops)
    ->ArgsProduct({{512, 1024}, {2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
