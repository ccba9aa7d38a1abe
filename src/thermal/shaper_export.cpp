// ThermalShaper_Process: the host's thermal shaping operation.
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/host_record.hpp"
#include "runtime/queue_handle.hpp"
#include "thermal/shaper.hpp"
#include "thermal/shaper_parameters.hpp"
#include "thermal/shaper_plan.hpp"

#include <orvo/thermal_shaper.h>

#include <cstdint>

namespace {
HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy
}  // namespace

namespace {

// Cell indices of the device kernels are signed 32-bit.
constexpr std::int64_t max_cells_exclusive = std::int64_t{1} << 31;

}  // namespace

ORVO_API ExportStatus ThermalShaper_Process(QueueHandle queue, float* heights, float* mask,
                                           const ThermalShaperParameters* parameters,
                                           const HostCallbacks* callbacks) {
    // Refusals before anything is announced or called: missing pointers, empty or negative
    // sizes, and grids too large for 32-bit cell indices.
    if (queue == nullptr || heights == nullptr || parameters == nullptr) return ORVO_STATUS_FAILURE;
    const thermal_shaper::Parameters p = read_host_record(parameters);
    if (p.width <= 0 || p.height <= 0) return ORVO_STATUS_FAILURE;
    if (std::int64_t{p.width} * std::int64_t{p.height} >= max_cells_exclusive) return ORVO_STATUS_FAILURE;
    // Counts that are not numbers, or come from inputs that are not finite, likewise.
    if (!thermal_shaper::requests_bounded(p)) return ORVO_STATUS_FAILURE;

    // (64 with a mask, else 48) × width × height ÷ 3 bytes.
    const Estimate estimate = grid_estimate(p.width, p.height, mask != nullptr ? 64 : 48, 3);

    return run_guarded(queue, estimate, callbacks, file_callbacks, [&] {
        thermal_shaper::ThermalShaper shaper(queue_from_handle(queue), heights, mask, &p, callbacks, file_callbacks);
        shaper.process();
    });
}
