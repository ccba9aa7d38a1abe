// The host's colour transport operation.
#include "flow/color_transport.hpp"
#include "flow/host_grids.hpp"
#include "flow/seed_batches.hpp"
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/host_record.hpp"
#include "runtime/queue_handle.hpp"

#include <orvo/color_transport.h>

namespace {
thread_local HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy
}  // namespace

ORVO_API ExportStatus ColorTransportSimulation(QueueHandle queue, float* heights, float* color0, float* color1,
                                               float* color2, float* seed_mask, float* length_mask,
                                               const ColorTransportParameters* parameters,
                                               const HostCallbacks* callbacks) noexcept {
    // Refused before anything is announced: missing grids or record (the masks may be null),
    // sizes of zero or less, grids of 2^31 cells or more.
    if (queue == nullptr || heights == nullptr || color0 == nullptr || color1 == nullptr || color2 == nullptr ||
        parameters == nullptr)
        return ORVO_STATUS_FAILURE;
    const color_transport::Parameters p = read_host_record(parameters);
    if (p.width > 0 && !flow_common::trace_length_bounded(p.width, p.trace_length)) return ORVO_STATUS_FAILURE;
    const Estimate estimate = flow_common::grid_estimate_below_2_31_cells(p.width, p.height, 64);

    return run_guarded(queue, estimate, callbacks, file_callbacks, [&]() -> bool {
        color_transport::ColorTransport simulation(queue_from_handle(queue), &p, heights, color0, color1, color2,
                                                   seed_mask, length_mask, callbacks, file_callbacks);
        simulation.process();
        return simulation.cancelled;
    });
}
