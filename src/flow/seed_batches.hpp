// The seeding and batching that both path-tracing drivers share: jittered seed points thinned
// by a mask, their seeded shuffle and upload with the shuffled direction table, the split of
// the seeds into at most 32 batches of short and full-length traces, the weight of a batch,
// and the batch loop with its progress steps.
#pragma once

#include "runtime/deliverable.hpp"
#include "runtime/simulation_base.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace flow_common {

// Batches per run and the most full-length traces a run hands out over all its batches.
inline constexpr std::int32_t batch_count = 32;
inline constexpr std::int32_t full_trace_cap = 262144;

// 0.8 x 2^-32 (float bits 0x2F4CCCCD): the jitter of a seed point within its cell.
inline constexpr float jitter_scale = 1.8626452e-10f;

// One candidate point per cell in row-major order, (x, y) in cell units, each jittered by up
// to 0.8 from 0.1 into its cell (y drawn first; the jitter added as the deliverable contracts).
// With a mask of more than one cell, a cell seeds only when a draw falls below its mask value;
// a NaN mask value seeds in Orvo.AdaptiveCpp and does not in Orvo.oneAPI. A seed of 0 starts
// the generator from its replacement state.
template <bool OneApi = deliverable::oneapi>
std::vector<sycl::float2> scatter_seeds(sycl::buffer<float, 2>& seed_mask, std::int32_t width, std::int32_t height,
                                        std::uint32_t seed);

// One batch: its first seed, then short_count short traces and full_count full-length ones.
struct Batch {
    std::uint32_t first;
    std::uint32_t short_count;
    std::uint32_t full_count;
};

// The full-length traces of every batch: min(N, 262144) / 32.
std::int32_t full_quota(std::int32_t seeds);

// The batches of N seeds: ceil(N / 32) seeds each (the last may hold fewer), the full quota of
// each batch traced full length and the rest short.
std::vector<Batch> plan_batches(std::int32_t seeds);

// The full step value (float)width x trace_length + 2, as the deliverable contracts it.
template <bool OneApi = deliverable::oneapi>
float full_steps(std::int32_t width, float trace_length) {
    return deliverable::mul_add<OneApi>(static_cast<float>(width), trace_length, 2.0f);
}

// Whether a trace length gives paths a bounded length: finite, and its full step value on a
// grid of `width` columns (above zero) below 2^31 when positive. A path of a length that is not
// would wander for hours before the host is first asked whether to stop.
bool trace_length_bounded(std::int32_t width, float trace_length);

// The short step value min(s, 16); 16 when s is NaN.
float short_steps(float s);

// The weight of one batch's accumulation, a + (b - a) t: Orvo.AdaptiveCpp fuses its multiply-adds,
// Orvo.oneAPI rounds every step. 0 when the batch's nominal trace length is not positive or the
// weight is not finite (s = 0, for instance), so that a batch then adds nothing.
template <bool OneApi = deliverable::oneapi>
float batch_weight(std::int32_t seeds, std::int32_t short_count, std::int32_t quota, float s, std::uint64_t cells);

// The shuffled seeds and the shuffled direction table of one run, uploaded.
struct SeedSet {
    std::int32_t count;
    sycl::buffer<sycl::float2, 1> seeds;
    sycl::buffer<sycl::float2, 1> directions;
};

// Scatters, shuffles and uploads the seeds of a run (the directions with seed + 14); empty
// when no cell seeds.
std::optional<SeedSet> prepare_seeds(sycl::buffer<float, 2>& seed_mask, std::int32_t width, std::int32_t height,
                                     std::uint32_t seed);

// Runs the batches of N seeds: announces 32 units of progress, then per batch calls
// `trace(batch, quota)` (the driver's tracing calls and per-batch kernel) and adds one unit.
// A cancel request sets `cancelled` on the simulation and ends the loop after that batch; a
// batch whose tracing heard the request between its kernels (and set `cancelled`) ends it at once.
template <class Trace>
void run_batches(SimulationBase& simulation, std::int32_t seeds, Trace&& trace) {
    const std::int32_t quota = full_quota(seeds);
    simulation.progress.add_total(static_cast<double>(batch_count));
    for (const Batch& batch : plan_batches(seeds)) {
        trace(batch, quota);
        if (simulation.cancelled) return;
        if (simulation.progress.add(1.0)) {
            simulation.cancelled = true;
            return;
        }
    }
}

}  // namespace flow_common
