/*
 * Registers three rows for the Shade export on 40 x 28 grids, all sharing one lookup of the export
 * through shade(). The plain row passes all ten arrays with the settings of lit. The two hybrid
 * rows pass six arrays with hybrid's settings and differ only in keep_given and in whether
 * ambient_occlusion is written or read only, and so put in read-only memory.
 */
#include "export_row.hpp"

// Named after the file: the rows share translation units in unity builds.
namespace fault_rows_shade {

// Sun, sky, shadows and ray-traced ambient occlusion.
LightingParameters lit(int width, int height) {
    LightingParameters p{};
    p.width = width;
    p.height = height;
    // terrain_size equals the width, so each cell spans one unit, 40 in all for these rows.
    p.terrain_size = static_cast<float>(width);
    p.height_scale = 1.0f;
    p.sun_direction[0] = 0.5f;
    p.sun_direction[1] = -0.3f;
    p.sun_direction[2] = 0.8f;
    p.ao_subdivisions = 2;
    p.intensity = 1.25f;
    p.sun_intensity = 0.9f;
    p.sky_intensity = 0.35f;
    p.sun_color[0] = p.sun_color[1] = p.sun_color[2] = 1.0f;
    p.sky_color[0] = p.sky_color[1] = p.sky_color[2] = 0.6f;
    p.output_multiplier = 0.8f;
    p.sun_enabled = 1;
    p.sky_enabled = 1;
    p.shadows_enabled = 1;
    p.ao_enabled = 1;
    return p;
}

// The hybrid ambient occlusion instead of shadows and traced occlusion: the pyramid stages run.
// With `keep_given`, the host's own occlusion grid is kept for the sky light and stays unwritten.
LightingParameters hybrid(int width, int height, bool keep_given) {
    LightingParameters p = lit(width, height);
    // Every field not set here keeps lit's value, sun and sky included.
    p.ao_subdivisions = 0;
    p.shadows_enabled = 0;
    p.ao_mode = 1;
    p.hybrid_ao_subdivisions = 2;
    p.hybrid_ao_levels = 3;
    p.intensity = 1.0f;
    p.keep_given_ao = keep_given ? 1 : 0;
    return p;
}

// A static local in a function, so the three rows share one lookup, made on the first call.
const auto& shade() {
    static const auto fn = fault_suite::library_export<decltype(&::Shade)>("Shade");
    return fn;
}

const fault_suite::Row row{{
    .name = "Shade",
    .width = 40,
    .height = 28,
    .arrays = {{"heights", fault_suite::Access::read_only, fault_suite::Content::terrain},
               {"diffuse", fault_suite::Access::written},
               {"sun_visibility", fault_suite::Access::written},
               {"ambient_occlusion", fault_suite::Access::written},
               {"color_r", fault_suite::Access::written},
               {"color_g", fault_suite::Access::written},
               {"color_b", fault_suite::Access::written},
               {"multiplier_r", fault_suite::Access::read_only},
               {"multiplier_g", fault_suite::Access::read_only},
               {"multiplier_b", fault_suite::Access::read_only}},
    .cancelling = fault_suite::Cancelling::never_asks,
    .call =
        [](QueueHandle queue, float* const* a, const HostCallbacks* callbacks) {
            // a[0] to a[9] follow the spec order, so the read-only multiplier grids come last.
            const LightingParameters p = lit(40, 28);
            return shade()(queue, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], &p, callbacks);
        },
}};

// The hybrid rows: heights, diffuse, occlusion (written, or read when kept) and the colours.
ExportStatus call_hybrid(QueueHandle queue, float* const* a, const HostCallbacks* callbacks, bool keep_given) {
    const LightingParameters p = hybrid(40, 28, keep_given);
    // The sun visibility slot and the three multiplier slots get null, so the six row arrays map
    // as heights, then diffuse, then a[2] into the occlusion slot and a[3] to a[5] into the
    // colours.
    return shade()(queue, a[0], a[1], nullptr, a[2], a[3], a[4], a[5], nullptr, nullptr, nullptr, &p, callbacks);
}

// ambient_occlusion is written here, since keep_given is false.
const fault_suite::Row hybrid_row{{
    .name = "Shade_HybridOcclusion",
    .width = 40,
    .height = 28,
    .arrays = {{"heights", fault_suite::Access::read_only, fault_suite::Content::terrain},
               {"diffuse", fault_suite::Access::written},
               {"ambient_occlusion", fault_suite::Access::written},
               {"color_r", fault_suite::Access::written},
               {"color_g", fault_suite::Access::written},
               {"color_b", fault_suite::Access::written}},
    .cancelling = fault_suite::Cancelling::never_asks,
    .call = [](QueueHandle queue, float* const* a,
               const HostCallbacks* callbacks) { return call_hybrid(queue, a, callbacks, false); },
}};

// Same layout as hybrid_row, except that ambient_occlusion is read only here. After
// protect_read_only_inputs, a write to it would fault, and unchanged can confirm that it kept its
// starting values.
const fault_suite::Row kept_row{{
    .name = "Shade_GivenOcclusion",
    .width = 40,
    .height = 28,
    .arrays = {{"heights", fault_suite::Access::read_only, fault_suite::Content::terrain},
               {"diffuse", fault_suite::Access::written},
               {"ambient_occlusion", fault_suite::Access::read_only},
               {"color_r", fault_suite::Access::written},
               {"color_g", fault_suite::Access::written},
               {"color_b", fault_suite::Access::written}},
    .cancelling = fault_suite::Cancelling::never_asks,
    .call = [](QueueHandle queue, float* const* a,
               const HostCallbacks* callbacks) { return call_hybrid(queue, a, callbacks, true); },
}};

}  // namespace fault_rows_shade
