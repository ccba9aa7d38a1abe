// The host's debris operation.
#include "debris/debris_parameters.hpp"
#include "debris/debris_simulation.hpp"
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/host_record.hpp"

#include <orvo/debris.h>

namespace {
thread_local HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy
}  // namespace

ORVO_API ExportStatus DebrisSimulation(QueueHandle queue, float* heights, float* debris, float* mask, float* tracks,
                                       const DebrisParameters* params, const HostCallbacks* callbacks) noexcept {
    // Refused before any callback, the grids untouched: a missing queue, grid or record, and
    // records the kernels cannot run (see debris::accepts).
    if (queue == nullptr || heights == nullptr || debris == nullptr || mask == nullptr || tracks == nullptr ||
        params == nullptr)
        return ORVO_STATUS_FAILURE;
    const debris::Parameters p = read_host_record(params);
    if (!debris::accepts(p)) return ORVO_STATUS_FAILURE;

    // The bare frame: no memory probe, no budget or announcements, no cancelling; a failure is
    // reported through the caller's error slot, and a pending asynchronous error fails the call.
    FrameOptions options = FrameOptions::unprobed();
    options.at_entry = [callbacks] { file_callbacks = copy_host_callbacks(callbacks); };
    return run_guarded(
        queue, Estimate(0), callbacks, file_callbacks,
        [&] {
            debris::Debris simulation(queue, heights, debris, mask, tracks, &p, callbacks, file_callbacks);
            simulation.run();
        },
        options);
}
