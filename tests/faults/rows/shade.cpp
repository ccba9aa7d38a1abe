#include "export_row.hpp"

namespace {

LightingParameters lit(int width, int height) {
    LightingParameters p{};
    p.width = width;
    p.height = height;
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
            static const auto fn = fault_suite::library_export<decltype(&::Shade)>("Shade");
            const LightingParameters p = lit(40, 28);
            return fn(queue, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], &p, callbacks);
        },
}};

}  // namespace
