/*
 * Registers one row that runs Cellular3D_Render on a 40 x 32 grid, passing heights, mask and
 * values in spec order with parameters whose width and height match the row's. The export is
 * looked up only on the first call, through the static local.
 */
#include "export_row.hpp"

// Named after the file: the rows share translation units in unity builds.
namespace fault_rows_cellular3d {

const fault_suite::Row row{{
    .name = "Cellular3D_Render",
    .width = 40,
    .height = 32,
    .arrays = {{"heights", fault_suite::Access::read_write},
               {"mask", fault_suite::Access::read_only},
               {"values", fault_suite::Access::written}},
    .cancelling = fault_suite::Cancelling::never_asks,
    .call =
        [](QueueHandle queue, float* const* a, const HostCallbacks* callbacks) {
            static const auto fn = fault_suite::library_export<decltype(&::Cellular3D_Render)>("Cellular3D_Render");
            Cellular3DParameters p{};
            p.width = 40;
            p.height = 32;
            p.scale = 12.0f;
            p.shrink = 0.2f;
            p.extent_x = p.extent_y = p.extent_z = 1.0f;
            p.jitter_x = p.jitter_y = p.jitter_z = 0.8f;
            p.seed = 5;
            p.z_divisor = p.z_multiplier = 1.0f;
            return fn(queue, a[0], a[1], a[2], &p, callbacks);
        },
}};

}  // namespace fault_rows_cellular3d
