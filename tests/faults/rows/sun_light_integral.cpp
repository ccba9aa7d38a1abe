/*
 * One fault row runs SunLightIntegral on a 40 x 28 terrain, reading heights and writing
 * sun_exposure. It never asks about cancelling and is declared not to announce memory.
 */
#include "export_row.hpp"

// Named after the file: the rows share translation units in unity builds.
namespace fault_rows_sun_light_integral {

const fault_suite::Row row{{
    .name = "SunLightIntegral",
    .width = 40,
    .height = 28,
    .arrays = {{"heights", fault_suite::Access::read_only, fault_suite::Content::terrain},
               {"sun_exposure", fault_suite::Access::written}},
    .cancelling = fault_suite::Cancelling::never_asks,
    .announces_memory = false,
    .call =
        [](QueueHandle queue, float* const* a, const HostCallbacks* callbacks) {
            static const auto fn = fault_suite::library_export<decltype(&::SunLightIntegral)>("SunLightIntegral");
            // Value-initialised; only the size, scale, day range 100 to 110, latitude and
            // extinction are set, and every other field stays zero.
            LightingParameters p{};
            p.width = 40;
            p.height = 28;
            p.terrain_size = 40.0f;
            p.height_scale = 1.0f;
            p.first_day = 100;
            p.last_day = 110;
            p.latitude = 45.0f;
            p.extinction = 0.1f;
            return fn(queue, a[0], a[1], &p, callbacks);
        },
}};

}  // namespace fault_rows_sun_light_integral
