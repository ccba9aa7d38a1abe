// The host's particle erosion operation.
#include "erosion/erosion_parameters.hpp"
#include "erosion/parallel_erosion.hpp"
#include "runtime/checked_int.hpp"
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/host_callbacks.hpp"
#include "runtime/host_record.hpp"
#include "runtime/queue_handle.hpp"

#include <orvo/erosion.h>

#include <cmath>

namespace {
thread_local HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy
}  // namespace

ORVO_API ExportStatus ParallelErosionSimulation(QueueHandle queue, float* heights, float* layer, float* flow_map,
                                                float* deposition_map, void* /*reserved*/, float* erosion_map,
                                                const ParallelErosionParameters* parameters,
                                                const HostCallbacks* callbacks) noexcept {
    // The host hears "1" before anything else, also when the call is then refused or fails.
    copy_host_callbacks(callbacks).info("1");
    if (queue == nullptr || heights == nullptr || flow_map == nullptr || deposition_map == nullptr ||
        erosion_map == nullptr || parameters == nullptr)
        return ORVO_STATUS_FAILURE;
    const parallel_erosion::Parameters p = read_host_record(parameters);
    // No level runs more iterations than the base count: one that is not finite or does not fit
    // 32 bits would keep the call busy for hours before it first asks the host whether to stop.
    if (!std::isfinite(p.iterations) || !fitting_count<int>(std::ceil(p.iterations))) return ORVO_STATUS_FAILURE;

    return run_guarded(queue, grid_estimate(p.width, p.height, 20), callbacks, file_callbacks, [&]() -> bool {
        parallel_erosion::ParallelErosion simulation(queue_from_handle(queue), &p, heights, layer, flow_map,
                                                     deposition_map, erosion_map, callbacks, file_callbacks);
        simulation.erode();
        return simulation.cancelled;
    });
}
