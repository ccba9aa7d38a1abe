/*
 * Registers the DebrisSimulation row on a 32 x 32 grid, where heights and tracks are read and
 * written and debris and mask are only written. announces_memory, probes_memory and queries_device
 * are all set false, and the call passes the four arrays in spec order.
 */
#include "export_row.hpp"

// Named after the file: the rows share translation units in unity builds.
namespace fault_rows_debris {

const fault_suite::Row row{{
    .name = "DebrisSimulation",
    .width = 32,
    .height = 32,
    .arrays = {{"heights", fault_suite::Access::read_write, fault_suite::Content::terrain},
               {"debris", fault_suite::Access::written},
               {"mask", fault_suite::Access::written},
               {"tracks", fault_suite::Access::read_write}},
    .cancelling = fault_suite::Cancelling::never_asks,
    .announces_memory = false,
    .probes_memory = false,
    .queries_device = false,
    .call =
        [](QueueHandle queue, float* const* a, const HostCallbacks* callbacks) {
            static const auto fn = fault_suite::library_export<decltype(&::DebrisSimulation)>("DebrisSimulation");
            DebrisParameters p{};
            // grid_size matches the row's 32 x 32 arrays, and a world_size of 32 over 32 cells
            // gives one world unit a cell.
            p.grid_size = 32;
            p.world_size = 32.0f;
            p.height_range = 1.0f;
            p.particle_count = 60;
            p.max_size = 4.0f;
            p.min_size = 1.0f;
            p.friction = 0.3f;
            p.restitution = 0.4f;
            p.render_resting = 1;
            p.seed = 3;
            return fn(queue, a[0], a[1], a[2], a[3], &p, callbacks);
        },
}};

}  // namespace fault_rows_debris
