// The host's lighting operations. They share this file's callbacks copy.
#include "lighting/lighting_parameters.hpp"
#include "lighting/lighting_sycl.hpp"
#include "lighting/marcher.hpp"
#include "lighting/ray_sets.hpp"
#include "lighting/sun_light_integral.hpp"
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/host_record.hpp"
#include "runtime/queue_handle.hpp"

#include <orvo/lighting.h>

namespace {
thread_local HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy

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

// The tracers' limits: the sun-disk rings their 1024 sample entries hold, and extents whose
// fixed-point period fits 32 bits.
bool tracers_fit(const lighting::Stages& stages, const lighting::Parameters& p) {
    if (stages.shadows && p.sun_disk_mode > lighting::max_sun_disk_rings) return false;
    if ((stages.shadows || stages.ambient_set) &&
        (p.width > lighting::max_march_extent || p.height > lighting::max_march_extent))
        return false;
    return true;
}

}  // namespace

ORVO_API ExportStatus Shade(QueueHandle queue, float* heights, float* diffuse, float* sun_visibility,
                            float* ambient_occlusion, float* color_r, float* color_g, float* color_b,
                            float* multiplier_r, float* multiplier_g, float* multiplier_b,
                            const LightingParameters* params, const HostCallbacks* callbacks) noexcept {
    // Refusals before anything is announced or called: a missing queue, record or required
    // array, more ambient subdivisions than the direction counts hold, and
    // sun-disk rings or extents beyond the tracers' limits. Sizes of zero or less
    // (3) and estimates beyond 64 bits (2) are refused by the frame in the same way.
    if (queue == nullptr || params == nullptr) return ORVO_STATUS_FAILURE;
    const lighting::Parameters p = read_host_record(params);
    if (!required_arrays_given(lighting::Stages::of(p), heights, diffuse, sun_visibility, ambient_occlusion, color_r,
                               color_g, color_b))
        return ORVO_STATUS_FAILURE;
    if (!lighting::ambient_direction_capacity(p)) return ORVO_STATUS_FAILURE;
    if (!tracers_fit(lighting::Stages::of(p), p)) return ORVO_STATUS_FAILURE;

    // No stage asks the host whether to stop: the call is never cancelled.
    // The ambient set grows fourfold per subdivision, beyond any per-cell count: its memory is
    // part of the estimate, so that the probe and the host budget see it.
    const Estimate estimate = grid_estimate(p.width, p.height, 72).plus(lighting::ambient_set_bytes(p));
    return run_guarded(queue, estimate, callbacks, file_callbacks, [&] {
        lighting::LightingSYCL lighting(queue_from_handle(queue), heights, diffuse, sun_visibility, ambient_occlusion,
                                        color_r, color_g, color_b, multiplier_r, multiplier_g, multiplier_b, p,
                                        callbacks, file_callbacks);
        lighting.run();
    });
}

ORVO_API ExportStatus SunLightIntegral(QueueHandle queue, float* heights, float* sun_exposure,
                                       const LightingParameters* params, const HostCallbacks* callbacks) noexcept {
    // Refused before anything runs: a missing queue, array or record, and records the pipeline
    // cannot run (see sun_light_runnable).
    if (queue == nullptr || heights == nullptr || sun_exposure == nullptr || params == nullptr)
        return ORVO_STATUS_FAILURE;
    const lighting::Parameters p = read_host_record(params);
    if (!lighting::sun_light_runnable(p)) return ORVO_STATUS_FAILURE;

    // The reduced frame: no budget, no announcements, no progress, no cancelling. A failure is
    // reported through this file's copy, which holds the caller's record when one is given and
    // otherwise stays as the last call left it.
    FrameOptions options = FrameOptions::reduced();
    options.at_entry = [callbacks] {
        if (callbacks != nullptr) file_callbacks = copy_host_callbacks(callbacks);
    };
    return run_guarded(
        queue, grid_estimate(p.width, p.height, 72), callbacks, file_callbacks,
        [&] { lighting::sun_light_integral(*queue_from_handle(queue), heights, sun_exposure, p); }, options);
}
