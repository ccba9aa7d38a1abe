/*
 * Registers the DuneSimulation row on a 32 x 32 grid, marked as stopping with an OK status when
 * cancelled. Its ordinary and largest runs both go through call and differ only in duration.
 */
#include "export_row.hpp"

// Named after the file: the rows share translation units in unity builds.
namespace fault_rows_dunes {

// `work`: the duration; 781250 asks for 2e9 time steps.
ExportStatus call(QueueHandle queue, float* const* a, const HostCallbacks* callbacks, float work) {
    static const auto fn = fault_suite::library_export<decltype(&::DuneSimulation)>("DuneSimulation");
    DuneParameters p{};
    p.width = p.height = 32;
    p.duration = work;
    p.angle = 33.0f;
    p.terrain_size = 32.0f;
    p.height_scale = 1.0f;
    return fn(queue, a[0], a[1], a[2], &p, callbacks);
}

// With 781250 asking for 2e9 steps, one unit of duration is 2560 steps, so the ordinary duration
// of 39.5 / 2560 comes to 39.5 steps.
const fault_suite::Row row{{
    .name = "DuneSimulation",
    .width = 32,
    .height = 32,
    .arrays = {{"height", fault_suite::Access::read_write, fault_suite::Content::terrain},
               {"sand", fault_suite::Access::read_write},
               {"output", fault_suite::Access::written}},
    .cancelling = fault_suite::Cancelling::stops_with_ok,
    .call = [](QueueHandle queue, float* const* a,
               const HostCallbacks* callbacks) { return call(queue, a, callbacks, 39.5f / 2560.0f); },
    .largest_call = [](QueueHandle queue, float* const* a,
                       const HostCallbacks* callbacks) { return call(queue, a, callbacks, 781250.0f); },
}};

}  // namespace fault_rows_dunes
