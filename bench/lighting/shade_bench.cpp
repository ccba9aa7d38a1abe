// Shade with sun and sky on the host processor: the export against the plain OpenMP loops on the
// same per-cell functions.
#include "lighting/lighting_parameters.hpp"
#include "lighting/lighting_reference.hpp"
#include "lighting/lighting_sycl.hpp"

#include "../common/export_parameters.hpp"
#include "../common/synthetic_terrain.hpp"

#include <orvo/lighting.h>

#include <benchmark/benchmark.h>

#include <sycl/sycl.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using bench::sun_and_sky;
using bench::synthetic_terrain;

// Bytes per cell, each grid counted once per pass: normals (heights in; normal and photon map
// out: 4 + 16 + 4), diffuse (normal in, diffuse out: 16 + 4), composition (diffuse in, three
// colours out: 4 + 12).
constexpr std::int64_t bytes_per_cell = 24 + 20 + 16;

void set_rates(benchmark::State& state, int size) {
    const std::int64_t cells = std::int64_t{size} * size;
    state.SetItemsProcessed(state.iterations() * cells);
    state.SetBytesProcessed(state.iterations() * cells * bytes_per_cell);
}

void BM_Shade(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const LightingParameters p = sun_and_sky(size);
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    std::vector<float> heights = synthetic_terrain(size), diffuse(heights.size()), r(heights.size()), g(heights.size()),
                       b(heights.size());
    // Once untimed, as for the plain loops: the measured calls find the runtime's kept blocks
    // touched.
    if (Shade(&queue, heights.data(), diffuse.data(), nullptr, nullptr, r.data(), g.data(), b.data(), nullptr, nullptr,
              nullptr, &p, nullptr) != ORVO_STATUS_OK)
        state.SkipWithError("Shade failed");
    for (auto _ : state) {
        if (Shade(&queue, heights.data(), diffuse.data(), nullptr, nullptr, r.data(), g.data(), b.data(), nullptr,
                  nullptr, nullptr, &p, nullptr) != ORVO_STATUS_OK)
            state.SkipWithError("Shade failed");
        benchmark::DoNotOptimize(r.data());
    }
    set_rates(state, size);
}

// The same passes as plain loops. The lighting object makes its normals and photon map on every
// call, but the runtime keeps the blocks of their buffers for the next call: the loops keep
// theirs across calls, and a first call untimed touches them (as the object's earlier calls
// touched its kept blocks).
void BM_ShadeReferenceLoops(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const LightingParameters p = sun_and_sky(size);
    std::vector<float> heights = synthetic_terrain(size), diffuse(heights.size()), r(heights.size()), g(heights.size()),
                       b(heights.size());
    const std::unique_ptr<lighting::reference::Normal[]> normals(new lighting::reference::Normal[heights.size()]);
    const std::unique_ptr<int[]> photons(new int[heights.size()]);
    const auto shade = [&] {
        lighting::reference::shade(p, heights.data(), diffuse.data(), nullptr, nullptr, r.data(), g.data(), b.data(),
                                   nullptr, nullptr, nullptr, normals.get(), photons.get());
    };
    shade();
    for (auto _ : state) {
        shade();
        benchmark::DoNotOptimize(r.data());
    }
    set_rates(state, size);
}

// The normals pass alone, on buffers the benchmark keeps: the stencil without allocations.
void BM_NormalsKernel(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const LightingParameters p = sun_and_sky(size);
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    std::vector<float> heights = synthetic_terrain(size);
    const sycl::range<2> range(static_cast<std::size_t>(size), static_cast<std::size_t>(size));
    sycl::buffer<float, 2> heights_buffer(heights.data(), range, {sycl::property::buffer::use_host_ptr{}});
    sycl::buffer<int, 2> photons(range);
    sycl::buffer<lighting::reference::Normal, 2> normals(range);
    // Once untimed: the first touch of the fresh buffers costs page faults the loops' vectors paid
    // when they were made.
    lighting::compute_normals_and_init_photonmap(p, heights_buffer, photons, normals, queue);
    queue.wait();
    for (auto _ : state) {
        lighting::compute_normals_and_init_photonmap(p, heights_buffer, photons, normals, queue);
        queue.wait();
    }
    set_rates(state, size);
}

void BM_NormalsReferenceLoops(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const LightingParameters p = sun_and_sky(size);
    std::vector<float> heights = synthetic_terrain(size);
    std::vector<lighting::reference::Normal> normals(heights.size());
    std::vector<int> photons(heights.size());
    for (auto _ : state) {
        lighting::reference::normals_and_photon_map(p, heights.data(), normals.data(), photons.data());
        benchmark::DoNotOptimize(normals.data());
    }
    set_rates(state, size);
}

}  // namespace

BENCHMARK(BM_NormalsKernel)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NormalsReferenceLoops)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Shade)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShadeReferenceLoops)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
