// The dune simulation object: the host's grids on one level and the time-step loop.
#pragma once

#include "dunes/dune_level.hpp"
#include "dunes/dune_parameters.hpp"
#include "runtime/simulation_base.hpp"

#include <orvo/common.h>

#include <sycl/sycl.hpp>

#include <cstdint>

namespace arrakis {

class Arrakis : public SimulationBase {
public:
    // Wraps the three host grids (rows x cols each, the host's own memory on a host-processor
    // device, copied in and back elsewhere) and builds the level. `file_copy` is the callbacks
    // copy of the export's source file.
    Arrakis(QueueHandle queue, float* height, float* sand, float* output, const Parameters* parameters,
            const HostCallbacks* callbacks, HostCallbacks& file_copy);

    // Announces the steps' work to the progress tracker and runs them.
    void run();

private:
    // `steps` time steps on `level`, then the output map unless the host cancelled.
    void simulation(int steps, LaplacianLevel& level);

    sycl::queue& queue;  // the export's queue (no copy)
    std::int64_t rows;
    std::int64_t cols;
    LaplacianLevel root;
    Parameters parameters;
};

}  // namespace arrakis
