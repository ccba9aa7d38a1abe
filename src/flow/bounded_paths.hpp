// Paths longer than one kernel should run: their moves made over kernels of a bounded number
// of moves, each path's state carried from kernel to kernel, and the host asked between the
// kernels whether to stop. Flow and colour paths alike.
#pragma once

#include "runtime/simulation_base.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace flow_common {

// The runtime runs a path kernel of fewer items than this on one thread, in index order, so
// the additions of its paths to shared cells come in index order, path after path. Split runs
// of so few paths whose additions do not commute (colour sums) keep that order by making all
// their paths on one item (one lane); other runs make each path on an item of its own.
inline constexpr std::uint32_t paths_in_index_order = 256;

// Lanes of a split run of `count` paths: one when the additions must come in index order and
// the unsplit kernel would make them so, else one per path.
inline std::uint32_t lane_count(std::uint32_t count, bool ordered_additions) {
    return ordered_additions && count < paths_in_index_order ? 1u : count;
}

// What one lane carries from kernel to kernel: the state of its path `next` (once `started`).
template <class State>
struct Lane {
    State path;
    std::uint32_t next;
    std::uint32_t started;
};

// Lane `lane` of `lanes` over paths 0 .. count - 1 (a contiguous share of them, made one after
// another) in one kernel: resumes from `states` (or starts at its share's first path when
// `starting`), makes at most `budget` moves, counts itself in `live` while paths are left and
// stores its state back. `start(i)` starts path i; `advance(state, i, moves)` makes at most that
// many moves of path i, true while the path goes on (its moves then all made).
template <class State, class Start, class Advance>
inline void lane_step(bool starting, std::uint32_t lane, std::uint32_t lanes, std::uint32_t count,
                      std::uint64_t budget,
                      const sycl::accessor<Lane<State>, 1, sycl::access_mode::read_write>& states,
                      const sycl::accessor<std::uint32_t, 1, sycl::access_mode::read_write>& live, Start&& start,
                      Advance&& advance) {
    const std::uint32_t share = count / lanes + (count % lanes != 0 ? 1u : 0u);
    const std::uint64_t end_wide = static_cast<std::uint64_t>(lane + 1) * share;
    const std::uint32_t end = end_wide < count ? static_cast<std::uint32_t>(end_wide) : count;
    Lane<State> l{};
    if (starting) {
        const std::uint64_t first = static_cast<std::uint64_t>(lane) * share;
        l.next = first < end ? static_cast<std::uint32_t>(first) : end;
    } else {
        l = states[lane];
    }
    std::uint64_t left = budget;
    while (l.next < end && left > 0) {
        if (l.started == 0u) {
            l.path = start(l.next);
            l.started = 1u;
        }
        if (l.path.live != 0u) {
            const std::uint64_t before = l.path.moves;
            if (advance(l.path, l.next, left)) break;  // the budget is spent
            const std::uint64_t made = static_cast<std::uint64_t>(l.path.moves) - before + 1u;
            left = made < left ? left - made : 0u;
        }
        ++l.next;
        l.started = 0u;
    }
    if (l.next < end) {
        sycl::atomic_ref<std::uint32_t, sycl::memory_order::relaxed, sycl::memory_scope::device,
                         sycl::access::address_space::global_space>(live[0])
            .fetch_add(1u);
    }
    states[lane] = l;
}

// Runs `lanes` lanes of paths with states of type State: `submit(starting, states, live)`
// submits one kernel of `lanes` items, each making a lane_step. Kernels follow one another until
// no lane is live; between them the simulation's progress asks the host (poll). False when the
// host asked to stop (the paths are then unfinished).
template <class State, class Submit>
bool run_bounded_kernels(SimulationBase& simulation, std::uint32_t lanes, Submit&& submit) {
    if (lanes == 0) return true;
    sycl::buffer<Lane<State>, 1> states{sycl::range<1>(lanes)};
    sycl::buffer<std::uint32_t, 1> live{sycl::range<1>(1)};
    for (bool starting = true;; starting = false) {
        sycl::host_accessor<std::uint32_t, 1, sycl::access_mode::write>(live, sycl::no_init)[0] = 0u;
        submit(starting, states, live);
        if (sycl::host_accessor<std::uint32_t, 1, sycl::access_mode::read>(live)[0] == 0u) return true;
        if (simulation.progress.poll()) return false;
    }
}

}  // namespace flow_common
