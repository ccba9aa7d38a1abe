// Flow tracing as plain OpenMP loops over std::vector grids, on the same seeding, batches,
// per-path and per-cell functions as the kernels: the yardstick the export is checked and
// measured against. Not part of the library; tests and benchmarks include it.
#pragma once

#include "flow/flow_cell.hpp"
#include "flow/flow_parameters.hpp"
#include "flow/flow_path.hpp"
#include "flow/pit_fill_reference.hpp"
#include "flow/seed_batches.hpp"
#include "random/random.hpp"
#include "runtime/checked_int.hpp"

#include <sycl/sycl.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace flow::reference {

// The runtime runs kernels of fewer than 256 paths on the calling thread.
inline bool paths_worth_a_team(std::int64_t paths) { return paths >= 256; }

struct HostGrids {
    const float* filled;
    float* visits;
    std::int64_t cols;
    const std::array<sycl::float2, 32>* table;

    struct Rows {
        const float* cells;
        std::int64_t cols;
        const float* operator[](std::int64_t r) const { return cells + r * cols; }
    };
    Rows heights() const { return {filled, cols}; }
    sycl::float2 direction(std::uint32_t j) const { return (*table)[j]; }
    void visit(std::int64_t r, std::int64_t c) const {
        float& cell = visits[r * cols + c];
#pragma omp atomic update
        cell += 1.0f;
    }
};

// Traces `count` seeds from `first` on over `filled`, counting into `visits`.
inline void trace(const std::vector<sycl::float2>& seeds, std::uint32_t first, std::uint32_t count,
                  const FlowCall& call, const std::vector<float>& filled, std::vector<float>& visits,
                  const std::array<sycl::float2, 32>& table) {
    const HostGrids grids{filled.data(), visits.data(), call.cols, &table};
#pragma omp parallel for schedule(static) if (paths_worth_a_team(count))
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(count); ++i) {
        const std::uint32_t index = first + static_cast<std::uint32_t>(i);
        trace_path(call, grids, index, seeds[index]);
    }
}

// The flow map of `heights` (rows x cols as the record gives them) into `map`, or false with
// `map` untouched when no cell seeds. `seed_mask` may be null (every cell seeds). With `moves`,
// also counts the moves of all paths there (one per visit). OneApi: in the arithmetic of
// Orvo.oneAPI.
template <bool OneApi = deliverable::oneapi>
bool flow_map(const std::vector<float>& heights, const float* seed_mask, const Parameters& p,
                     std::vector<float>& map, double* moves = nullptr) {
    const int rows = p.height, cols = p.width;
    const std::int64_t cells = static_cast<std::int64_t>(rows) * cols;
    std::vector<float> filled(heights.size()), visits(heights.size());
#pragma omp parallel for schedule(static) if (pit_filling::reference::worth_a_team(cells))
    for (std::int64_t c = 0; c < cells; ++c) filled[c] = heights[c];
    pit_filling::reference::fill_pits<OneApi>(filled, rows, cols, p.width);

    const sycl::range<2> mask_range = seed_mask ? sycl::range<2>(rows, cols) : sycl::range<2>(1, 1);
    const float no_mask = 1.0f;
    sycl::buffer<float, 2> mask(seed_mask ? seed_mask : &no_mask, mask_range);
    std::vector<sycl::float2> seeds = flow_common::scatter_seeds<OneApi>(mask, cols, rows, p.seed);
    if (seeds.empty()) return false;
    random_helpers::shuffle_seeded(seeds, p.seed);
    const std::array<sycl::float2, 32> table = random_helpers::make_directions<OneApi>(p.seed + 14u);
    const std::int32_t n = static_cast<std::int32_t>(seeds.size());
    if (moves != nullptr) *moves = 0.0;

#pragma omp parallel for schedule(static) if (pit_filling::reference::worth_a_team(cells))
    for (std::int64_t c = 0; c < cells; ++c) {
        map[c] = 0.0f;
        visits[c] = 0.0f;
    }
    const float s = flow_common::full_steps<OneApi>(p.width, p.trace_length);
    const FlowCall short_call = flow_call(rows, cols, 16, p.seed);
    const FlowCall full_call = flow_call(rows, cols, checked_int<std::uint32_t>(s), p.seed);
    const float raise = raise_per_visit(p.raise);
    const std::int32_t quota = flow_common::full_quota(n);
    for (const flow_common::Batch& batch : flow_common::plan_batches(n)) {
        if (batch.short_count > 0) trace(seeds, batch.first, batch.short_count, short_call, filled, visits, table);
        trace(seeds, batch.first + batch.short_count, batch.full_count, full_call, filled, visits, table);
        const BatchStep step{flow_common::batch_weight<OneApi>(n, static_cast<std::int32_t>(batch.short_count), quota, s,
                                                       static_cast<std::uint64_t>(cells)),
                             raise};
        if (moves != nullptr)
            for (std::int64_t c = 0; c < cells; ++c) *moves += visits[c];
#pragma omp parallel for schedule(static) if (pit_filling::reference::worth_a_team(cells))
        for (std::int64_t c = 0; c < cells; ++c) {
            accumulate_cell<OneApi>(step, visits[c], map[c], filled[c]);
            visits[c] = 0.0f;
        }
    }
    return true;
}

}  // namespace flow::reference
