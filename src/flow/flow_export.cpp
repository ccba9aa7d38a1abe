// The host's flow tracing operation.
#include "flow/flow.hpp"
#include "flow/host_grids.hpp"
#include "flow/seed_batches.hpp"
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/host_record.hpp"
#include "runtime/queue_handle.hpp"

#include <orvo/flow.h>

namespace {
thread_local HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy
}  // namespace

ORVO_API ExportStatus FlowSimulation(QueueHandle queue, float* heights, float* flow_map, float* seed_mask,
                                     const FlowParameters* parameters, const HostCallbacks* callbacks) noexcept {
    // Refused before anything is announced: missing grids or record (the seed mask may be
    // null), sizes of zero or less, grids of 2^31 cells or more.
    if (queue == nullptr || heights == nullptr || flow_map == nullptr || parameters == nullptr)
        return ORVO_STATUS_FAILURE;
    const flow::Parameters p = read_host_record(parameters);
    if (p.width > 0 && !flow_common::trace_length_bounded(p.width, p.trace_length)) return ORVO_STATUS_FAILURE;
    const Estimate estimate = flow_common::grid_estimate_below_2_31_cells(p.width, p.height, 28);

    return run_guarded(queue, estimate, callbacks, file_callbacks, [&]() -> bool {
        flow::Flow simulation(queue_from_handle(queue), &p, heights, flow_map, seed_mask, callbacks, file_callbacks);
        simulation.process();
        return simulation.cancelled;
    });
}
