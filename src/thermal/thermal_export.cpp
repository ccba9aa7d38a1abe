// The host's thermal weathering operation.
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/host_record.hpp"
#include "runtime/queue_handle.hpp"
#include "thermal/thermal_parameters.hpp"
#include "thermal/thermal_schedule.hpp"
#include "thermal/thermal_simulation.hpp"

#include <orvo/thermal.h>

namespace {
HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy
}  // namespace

ORVO_API ExportStatus ThermalSimulation(QueueHandle queue, float* heights, float* loose, float* weathered,
                                        float* weathering_mask, float* loss_mask,
                                        const ThermalParameters* parameters, const HostCallbacks* callbacks) {
    // The three result grids and the record are required; refused before anything is announced.
    if (queue == nullptr || heights == nullptr || loose == nullptr || weathered == nullptr || parameters == nullptr)
        return ORVO_STATUS_FAILURE;
    const thermal::Parameters p = read_host_record(parameters);
    // Iteration counts that are not numbers or beyond 32 bits are refused the same way.
    if (!thermal::requests_bounded(p)) return ORVO_STATUS_FAILURE;

    return run_guarded(queue, grid_estimate(p.width, p.height, 68), callbacks, file_callbacks, [&]() -> bool {
        thermal::Thermal simulation(queue_from_handle(queue), heights, loose, weathered, weathering_mask, loss_mask,
                                    &p, callbacks, file_callbacks);
        simulation.run();
        return simulation.cancelled;
    });
}
