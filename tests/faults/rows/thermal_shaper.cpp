#include "export_row.hpp"

// Named after the file: the rows share translation units in unity builds.
namespace fault_rows_thermal_shaper {

const fault_suite::Row row{{
    .name = "ThermalShaper_Process",
    .width = 64,
    .height = 64,
    .arrays = {{"heights", fault_suite::Access::read_write, fault_suite::Content::terrain},
               {"mask", fault_suite::Access::read_only}},
    .cancelling = fault_suite::Cancelling::never_asks,
    .call =
        [](QueueHandle queue, float* const* a, const HostCallbacks* callbacks) {
            static const auto fn =
                fault_suite::library_export<decltype(&::ThermalShaper_Process)>("ThermalShaper_Process");
            ThermalShaperParameters p{};
            // A few levels: the failing kernel is followed by device allocations, which must not
            // swallow its error.
            p.width = 64;
            p.height = 64;
            p.height_scale = 1.0f;
            p.world_size = 64.0f;
            p.level_scale = 0.25f;
            p.blend = 1.0f;
            p.strength = 0.5f;
            p.detail_scale = 1.0f;
            return fn(queue, a[0], a[1], &p, callbacks);
        },
}};

}  // namespace fault_rows_thermal_shaper
