// The host's lighting operations. They share this file's callbacks copy.
#include "lighting/lighting_parameters.hpp"
#include "lighting/lighting_sycl.hpp"
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/host_record.hpp"
#include "runtime/queue_handle.hpp"

#include <orvo/lighting.h>

namespace {
HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy

// A missing array the enabled stages read or write would be a one-cell marker the kernels
// address far beyond that cell.
bool required_arrays_given(const lighting::Stages& stages, const float* heights, const float* diffuse,
                           const float* sun_visibility, const float* ambient_occlusion, const float* color_r,
                           const float* color_g, const float* color_b) {
    if (heights == nullptr || color_r == nullptr || color_g == nullptr || color_b == nullptr) return false;
    if (stages.diffuse && diffuse == nullptr) return false;
    if (stages.shadows && sun_visibility == nullptr) return false;
    if (stages.occlusion && ambient_occlusion == nullptr) return false;
    return true;
}

}  // namespace

ORVO_API ExportStatus Shade(QueueHandle queue, float* heights, float* diffuse, float* sun_visibility,
                            float* ambient_occlusion, float* color_r, float* color_g, float* color_b,
                            float* multiplier_r, float* multiplier_g, float* multiplier_b,
                            const LightingParameters* params, const HostCallbacks* callbacks) {
    // Refusals before anything is announced or called: a missing queue, record or required
    // array, and more ambient subdivisions than the direction counts hold. Sizes of zero or less
    // (3) and estimates beyond 64 bits (2) are refused by the frame in the same way.
    if (queue == nullptr || params == nullptr) return ORVO_STATUS_FAILURE;
    const lighting::Parameters p = read_host_record(params);
    if (!required_arrays_given(lighting::Stages::of(p), heights, diffuse, sun_visibility, ambient_occlusion, color_r,
                               color_g, color_b))
        return ORVO_STATUS_FAILURE;
    if (!lighting::ambient_direction_capacity(p)) return ORVO_STATUS_FAILURE;

    // No stage asks the host whether to stop: the call is never cancelled.
    return run_guarded(queue, grid_estimate(p.width, p.height, 72), callbacks, file_callbacks, [&] {
        lighting::LightingSYCL lighting(queue_from_handle(queue), heights, diffuse, sun_visibility, ambient_occlusion,
                                        color_r, color_g, color_b, multiplier_r, multiplier_g, multiplier_b, p,
                                        callbacks, file_callbacks);
        lighting.run();
    });
}
