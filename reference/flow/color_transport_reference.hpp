// Colour transport as plain OpenMP loops over std::vector grids, on the same per-path and
// per-cell functions, seeding and batch plan as the kernels, in the same loop shape: the
// yardstick the kernels are checked and measured against. Not part of the library; tests and
// benchmarks include it. The pit filling is handed in, so that a caller can compile it as the
// library compiles its fill kernels.
#pragma once

#include "flow/color_blend.hpp"
#include "flow/color_path.hpp"
#include "flow/seed_batches.hpp"
#include "random/random.hpp"

#include <sycl/sycl.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace color_transport::reference {

// Range kernels of fewer items run on the calling thread: paths from 256, cells from 16384.
inline bool paths_worth_a_team(std::uint32_t count) { return count >= 256; }
inline bool cells_worth_a_team(std::size_t cells) { return cells >= 16384; }

// Atomic addition of plain OpenMP.
struct PlainAdd {
    void operator()(float& cell, float value) const {
#pragma omp atomic update
        cell += value;
    }
};

using PathGrids = color_transport::PathGrids<PlainAdd>;

// Traces seeds first .. first + count - 1 (Picking: the paths in use; otherwise the fixed-turn
// variant), one contiguous span of seeds per thread as the runtime cuts a range kernel.
template <bool Picking, bool OneApi = deliverable::oneapi>
void trace_paths(const PathCall& call, const PathGrids& grids, const std::vector<sycl::float2>& seeds,
                 std::uint32_t first, std::uint32_t count) {
#pragma omp parallel for schedule(static) if (paths_worth_a_team(count))
    for (std::uint32_t i = 0; i < count; ++i) {
        PathGrids local = grids;
        trace_path<Picking, OneApi>(call, local, first + i, seeds[first + i]);
    }
}

// The grids and settings of one run; the masks may be empty (absent). `filled` ends as the
// working heights after the last batch.
struct Run {
    Parameters params;
    const std::vector<float>* heights;
    std::vector<float>* colours[3];
    std::vector<float> seed_mask, length_mask;
    std::vector<float> filled, sums[3], visits;
    std::int32_t batches = flow_common::batch_count;  // fewer: the run of a host that cancels after them
};

using FillPits = std::function<void(std::vector<float>& heights, int rows, int cols, std::int32_t width)>;

// Runs colour transport as the driver does, changing the host's colours in place;
// `fill_pits(heights, rows, cols, width)` fills the working grid. Returns the number of path
// positions that received colour. OneApi: in the arithmetic of Orvo.oneAPI.
template <bool OneApi = deliverable::oneapi>
std::uint64_t transport(Run& run, const FillPits& fill_pits) {
    const Parameters& p = run.params;
    const std::size_t cells = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
    run.filled.resize(cells);
    const std::vector<float>& heights = *run.heights;
#pragma omp parallel for schedule(static) if (cells_worth_a_team(cells))
    for (std::size_t i = 0; i < cells; ++i) run.filled[i] = heights[i];
    fill_pits(run.filled, p.height, p.width, p.width);

    std::vector<float> no_mask(1, 1.0f);
    const bool has_seed_mask = !run.seed_mask.empty();
    sycl::buffer<float, 2> mask(has_seed_mask ? run.seed_mask.data() : no_mask.data(),
                                has_seed_mask ? sycl::range<2>(p.height, p.width) : sycl::range<2>(1, 1));
    std::vector<sycl::float2> seeds = flow_common::scatter_seeds<OneApi>(mask, p.width, p.height, p.seed);
    if (seeds.empty()) return 0;
    random_helpers::shuffle_seeded(seeds, p.seed);
    const std::array<sycl::float2, 32> table = random_helpers::make_directions<OneApi>(p.seed + 14u);

    for (auto& s : run.sums) s.assign(cells, 0.0f);
    run.visits.assign(cells, 0.0f);
    const bool has_length_mask = !run.length_mask.empty();
    const PathGrids grids{p.width,
                          run.filled.data(),
                          {run.colours[0]->data(), run.colours[1]->data(), run.colours[2]->data()},
                          has_length_mask ? run.length_mask.data() : no_mask.data(),
                          {run.sums[0].data(), run.sums[1].data(), run.sums[2].data()},
                          run.visits.data(),
                          table.data()};

    const float own_weight = own_colour_weight(p.color_inertia);
    const std::int32_t count = static_cast<std::int32_t>(seeds.size());
    const std::int32_t quota = flow_common::full_quota(count);
    std::uint64_t positions = 0;
    std::vector<flow_common::Batch> plan = flow_common::plan_batches(count);
    if (plan.size() > static_cast<std::size_t>(std::max(run.batches, 0))) plan.resize(std::max(run.batches, 0));
    for (const flow_common::Batch& batch : plan) {
        const float s = flow_common::full_steps<OneApi>(p.width, p.trace_length);
        const float m = flow_common::short_steps(s);
        if (batch.short_count > 0)
            trace_paths<true, OneApi>(path_call<OneApi>(p, p.height, p.width, m, has_length_mask), grids, seeds,
                                      batch.first, batch.short_count);
        trace_paths<true, OneApi>(path_call<OneApi>(p, p.height, p.width, s, has_length_mask), grids, seeds,
                                  batch.first + batch.short_count, batch.full_count);
        const BlendStep step{
            flow_common::batch_weight<OneApi>(count, static_cast<std::int32_t>(batch.short_count), quota, s, cells),
            own_weight, p.blend, raise_step(p.raise)};
        std::uint64_t visited = 0;
#pragma omp parallel for schedule(static) if (cells_worth_a_team(cells)) reduction(+ : visited)
        for (std::int32_t y = 0; y < p.height; ++y)
            for (std::int32_t x = 0; x < p.width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * p.width + x;
                const float sums[3] = {run.sums[0][i], run.sums[1][i], run.sums[2][i]};
                float* colours[3] = {&(*run.colours[0])[i], &(*run.colours[1])[i], &(*run.colours[2])[i]};
                visited += static_cast<std::uint64_t>(run.visits[i]);
                blend_cell<OneApi>(step, run.visits[i], sums, colours, run.filled[i]);
                run.visits[i] = 0.0f;
                run.sums[0][i] = 0.0f;
                run.sums[1][i] = 0.0f;
                run.sums[2][i] = 0.0f;
            }
        positions += visited;
    }
    return positions;
}

}  // namespace color_transport::reference
