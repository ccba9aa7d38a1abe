/*
 * Registers the ParallelErosionSimulation row on a 40 x 28 grid, where terrain heights are read
 * and written, layer is only read, and the flow, deposition and erosion maps are only written; it
 * lists "info 1" as its entry event. The ordinary run asks for 3 iterations and largest_call for
 * 2147483520, both through call.
 */
#include "export_row.hpp"

// Named after the file: the rows share translation units in unity builds.
namespace fault_rows_erosion {

// `work`: the iteration count; the largest accepted is the last float below 2^31.
ExportStatus call(QueueHandle queue, float* const* a, const HostCallbacks* callbacks, float work) {
    static const auto fn =
        fault_suite::library_export<decltype(&::ParallelErosionSimulation)>("ParallelErosionSimulation");
    ParallelErosionParameters p{};
    p.width = 40;
    p.height = 28;
    // world_size equals the width of 40, so there is one world unit a cell.
    p.world_size = 40.0f;
    p.height_scale = 0.5f;
    p.feature_length = 16.0f;
    p.iterations = work;
    p.seed = 12345u;
    p.cut_strength = 0.3f;
    p.shaping_strength = 0.2f;
    p.shaping_balance = 0.6f;
    p.level_offset = 1.0f;
    p.deposit_slope_factor = 1.5f;
    p.deposit_angle = 20.0f;
    p.gentle_fill = 0.3f;
    p.gentle_angle = 8.0f;
    p.slope_fill = 0.4f;
    p.slope_angle = 30.0f;
    p.cut_blend = 0.4f;
    // The export's fifth array slot gets null and erosion_map goes to the sixth, so the five row
    // arrays fill six slots.
    return fn(queue, a[0], a[1], a[2], a[3], nullptr, a[4], &p, callbacks);
}

const fault_suite::Row row{{
    .name = "ParallelErosionSimulation",
    .width = 40,
    .height = 28,
    .arrays = {{"heights", fault_suite::Access::read_write, fault_suite::Content::terrain},
               {"layer", fault_suite::Access::read_only},
               {"flow_map", fault_suite::Access::written},
               {"deposition_map", fault_suite::Access::written},
               {"erosion_map", fault_suite::Access::written}},
    .entry_events = {"info 1"},
    .call = [](QueueHandle queue, float* const* a,
               const HostCallbacks* callbacks) { return call(queue, a, callbacks, 3.0f); },
    .largest_call = [](QueueHandle queue, float* const* a,
                       const HostCallbacks* callbacks) { return call(queue, a, callbacks, 2147483520.0f); },
}};

}  // namespace fault_rows_erosion
