/*
 * Two fault rows call the library's Shade export on a 40 x 28 terrain with the same hybrid
 * lighting record from hybrid(). The first declares ambient_occlusion as written. The second sets
 * keep_given_ao and declares the same array read_only. Each row looks up Shade once and passes its
 * arrays in the order of its .arrays list, with nullptr in the remaining four pointer slots.
 */
#include "export_row.hpp"

namespace {

// Shading with the hybrid ambient occlusion and the host's own occlusion grid kept for the sky
// light: the pyramid stages run, and the given occlusion is an input that stays unwritten.
LightingParameters hybrid(int width, int height) {
    // Value-initialised, so every field not set below stays zero.
    LightingParameters p{};
    p.width = width;
    p.height = height;
    // The terrain size equals the grid width, so it is 40 for both rows.
    p.terrain_size = static_cast<float>(width);
    p.height_scale = 1.0f;
    p.sun_direction[0] = 0.5f;
    p.sun_direction[1] = -0.3f;
    p.sun_direction[2] = 0.8f;
    p.ao_mode = 1;
    p.hybrid_ao_subdivisions = 2;
    p.hybrid_ao_levels = 3;
    p.intensity = 1.0f;
    p.sun_intensity = 0.9f;
    p.sky_intensity = 0.35f;
    p.sun_color[0] = p.sun_color[1] = p.sun_color[2] = 1.0f;
    p.sky_color[0] = p.sky_color[1] = p.sky_color[2] = 0.6f;
    p.output_multiplier = 0.8f;
    p.sun_enabled = 1;
    p.sky_enabled = 1;
    p.ao_enabled = 1;
    return p;
}

// Ambient occlusion is listed as written here, because without keep_given_ao the export produces
// it.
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
    .call =
        [](QueueHandle queue, float* const* a, const HostCallbacks* callbacks) {
            // A function-local static, so the symbol is resolved on the first call and reused on
            // every later call of this row.
            static const auto fn = fault_suite::library_export<decltype(&::Shade)>("Shade");
            // These literals must match the row's .width and .height; the record is not built from
            // them.
            const LightingParameters p = hybrid(40, 28);
            // a[0] is heights, a[1] diffuse, a[2] ambient_occlusion and a[3] to a[5] the colour
            // channels, following the row's .arrays order.
            return fn(queue, a[0], a[1], nullptr, a[2], a[3], a[4], a[5], nullptr, nullptr, nullptr, &p, callbacks);
        },
}};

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
    .call =
        [](QueueHandle queue, float* const* a, const HostCallbacks* callbacks) {
            static const auto fn = fault_suite::library_export<decltype(&::Shade)>("Shade");
            LightingParameters p = hybrid(40, 28);
            // This is the only change from hybrid_row, and it pairs with the read_only access
            // declared for ambient_occlusion.
            p.keep_given_ao = 1;
            return fn(queue, a[0], a[1], nullptr, a[2], a[3], a[4], a[5], nullptr, nullptr, nullptr, &p, callbacks);
        },
}};

}  // namespace
