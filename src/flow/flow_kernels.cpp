// The kernels of flow tracing: the path tracer, and the clear and accumulation of the maps.
#include "flow/bounded_paths.hpp"
#include "flow/flow.hpp"
#include "flow/flow_cell.hpp"
#include "flow/flow_path.hpp"

namespace flow {

namespace {

using read_grid = sycl::accessor<float, 2, sycl::access_mode::read>;
using count_grid = sycl::accessor<float, 2, sycl::access_mode::read_write>;
using direction_list = sycl::accessor<sycl::float2, 1, sycl::access_mode::read>;

// The grids of one tracing kernel, as trace_path reads and counts into them.
struct FlowGrids {
    // The paths walk this grid: `process` passes the pit-filled working heights `filled` here, not
    // the host's heights.
    read_grid filled;
    // Many paths can cross one cell in the same kernel, so counts are added atomically; as whole
    // numbers in float they stay exact up to 2^24 visits per cell.
    count_grid visits;
    direction_list table;

    const read_grid& heights() const { return filled; }
    // advance_path asks only for indices 0 to 31 (unit_bits & 31).
    sycl::float2 direction(std::uint32_t j) const { return table[j]; }
    void visit(std::int64_t r, std::int64_t c) const {
        // r and c are truncated positions of a point that passed `inside`, so they lie within the
        // grid.
        sycl::atomic_ref<float, sycl::memory_order::relaxed, sycl::memory_scope::device,
                         sycl::access::address_space::global_space>
            ref(visits[r][c]);
        ref.fetch_add(1.0f);
    }
};

}  // namespace

bool Flow::flow(sycl::buffer<sycl::float2, 1>& seeds, std::uint32_t first, std::uint32_t count, std::uint32_t steps,
                sycl::buffer<float, 2>& heights_, sycl::buffer<float, 2>& visits_,
                sycl::buffer<sycl::float2, 1>& directions) {
    // The bounds come from the buffer passed in rather than from `range`.
    const sycl::range<2> grid = heights_.get_range();
    const FlowCall call = flow_call(static_cast<std::int64_t>(grid[0]), static_cast<std::int64_t>(grid[1]), steps,
                                    params.seed);
    // Example: 16 steps give a budget of 15 moves, so one kernel; 2000 steps give 1999 moves, more
    // than 1024, so bounded kernels.
    if (move_budget(steps) <= moves_per_kernel) {
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor seed_points(seeds, cgh, sycl::read_only);
            const FlowGrids grids{read_grid(heights_, cgh), count_grid(visits_, cgh),
                                  direction_list(directions, cgh)};
            cgh.parallel_for(sycl::range<1>(count), [=](sycl::item<1> item) {
                // The seed buffer holds the whole run; a batch covers seeds first to first + count
                // - 1.
                const std::uint32_t index = first + static_cast<std::uint32_t>(item[0]);
                trace_path(call, grids, index, seed_points[index]);
            });
        });
        // Returns before the kernel ends, so the host is never asked to stop here; a later
        // accumulate waits on it through its accessor on the visits.
        return true;
    }
    // Long paths: over kernels of at most moves_per_kernel moves each. Visits are whole counts,
    // whose sums do not depend on their order: one lane per path.
    return flow_common::run_bounded_kernels<PathState>(
        *this, count,
        [&](bool starting, sycl::buffer<flow_common::Lane<PathState>, 1>& states,
            sycl::buffer<std::uint32_t, 1>& live) {
            queue.submit([&](sycl::handler& cgh) {
                sycl::accessor seed_points(seeds, cgh, sycl::read_only);
                sycl::accessor path_states(states, cgh, sycl::read_write);
                sycl::accessor live_count(live, cgh, sycl::read_write);
                const FlowGrids grids{read_grid(heights_, cgh), count_grid(visits_, cgh),
                                      direction_list(directions, cgh)};
                cgh.parallel_for(sycl::range<1>(count), [=](sycl::item<1> item) {
                    // One lambda builds lane i's state from seed first + i, the other carries a
                    // live state on by at most the moves it is given.
                    flow_common::lane_step<PathState>(
                        starting, static_cast<std::uint32_t>(item[0]), count, count, moves_per_kernel, path_states,
                        live_count,
                        [&](std::uint32_t i) { return start_path(call, grids, first + i, seed_points[first + i]); },
                        [&](PathState& s, std::uint32_t, std::uint64_t moves) {
                            return advance_path(call, grids, s, static_cast<std::uint32_t>(moves));
                        });
                });
            });
        });
}

void Flow::clear_maps() {
    queue.submit([&](sycl::handler& cgh) {
        // no_init: every cell is overwritten, so the map's old content need not be read in.
        sycl::accessor map(flow_map, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor counts(visits, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(range, [=](sycl::item<2> item) {
            map[item] = 0.0f;
            counts[item] = 0.0f;
        });
    });
}

void Flow::accumulate(const BatchStep& step) {
    queue.submit([&](sycl::handler& cgh) {
        sycl::accessor map(flow_map, cgh, sycl::read_write);
        sycl::accessor counts(visits, cgh, sycl::read_write);
        sycl::accessor surface(filled, cgh, sycl::read_write);
        cgh.parallel_for(range, [=](sycl::item<2> item) {
            // The raise of `filled` changes the heights the next batch's paths follow.
            accumulate_cell(step, counts[item], map[item], surface[item]);
            // Clearing here leaves visits at zero for the next batch, so clear_maps is needed once
            // per run.
            counts[item] = 0.0f;
        });
    });
}

}  // namespace flow
