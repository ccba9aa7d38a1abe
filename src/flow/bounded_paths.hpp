// Paths longer than one kernel should run: their moves made over kernels of a bounded number
// of moves per path, each path's state carried from kernel to kernel, and the host asked
// between the kernels whether to stop. Flow and colour paths alike.
#pragma once

#include "runtime/simulation_base.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace flow_common {

// One path's step in a kernel: starts it in the first kernel (`starting`), else takes its
// state from `states`; lets `advance` make its next moves (true while it goes on), counts it in
// `live` when it goes on, and stores its state back.
template <class State, class Start, class Advance>
inline void path_step(bool starting, std::size_t i, const sycl::accessor<State, 1, sycl::access_mode::read_write>& states,
                      const sycl::accessor<std::uint32_t, 1, sycl::access_mode::read_write>& live, Start&& start,
                      Advance&& advance) {
    State s = starting ? start() : states[i];
    if (s.live != 0u && advance(s)) {
        sycl::atomic_ref<std::uint32_t, sycl::memory_order::relaxed, sycl::memory_scope::device,
                         sycl::access::address_space::global_space>(live[0])
            .fetch_add(1u);
    }
    states[i] = s;
}

// Runs `count` paths with states of type State: `submit(starting, states, live)` submits one
// kernel whose items make a path_step each. Kernels follow one another until no path is live;
// between them the simulation's progress asks the host (poll). False when the host asked to
// stop (the paths are then unfinished).
template <class State, class Submit>
bool run_bounded_kernels(SimulationBase& simulation, std::uint32_t count, Submit&& submit) {
    if (count == 0) return true;
    sycl::buffer<State, 1> states{sycl::range<1>(count)};
    sycl::buffer<std::uint32_t, 1> live{sycl::range<1>(1)};
    for (bool starting = true;; starting = false) {
        sycl::host_accessor<std::uint32_t, 1, sycl::access_mode::write>(live, sycl::no_init)[0] = 0u;
        submit(starting, states, live);
        if (sycl::host_accessor<std::uint32_t, 1, sycl::access_mode::read>(live)[0] == 0u) return true;
        if (simulation.progress.poll()) return false;
    }
}

}  // namespace flow_common
