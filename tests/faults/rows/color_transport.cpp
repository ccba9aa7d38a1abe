/*
 * Registers the ColorTransportSimulation row on a 40 x 28 grid, where the terrain heights and the
 * two masks are only read and the three colour channels are read and written. Its ordinary and
 * largest calls both go through call and differ only in trace length: 0.5 against the largest
 * accepted.
 */
#include "export_row.hpp"

// Named after the file: the rows share translation units in unity builds.
namespace fault_rows_color_transport {

// `work`: the trace length; the largest accepted gives a step value just below 2^31.
ExportStatus call(QueueHandle queue, float* const* a, const HostCallbacks* callbacks, float work) {
    static const auto fn =
        fault_suite::library_export<decltype(&::ColorTransportSimulation)>("ColorTransportSimulation");
    ColorTransportParameters p{};
    p.width = 40;
    p.height = 28;
    p.trace_length = work;
    p.color_inertia = 0.5f;
    p.blend = 0.5f;
    p.raise = 1.0f;
    p.carry_length = 0.5f;
    p.seed = 7;
    return fn(queue, a[0], a[1], a[2], a[3], a[4], a[5], &p, callbacks);
}

// The largest value is split by the row's width of 40: 2147483520 / 40 = 53687088, and 53687088
// times 40 gives 2147483520 again, the largest float below 2^31.
const fault_suite::Row row{{
    .name = "ColorTransportSimulation",
    .width = 40,
    .height = 28,
    .arrays = {{"heights", fault_suite::Access::read_only, fault_suite::Content::terrain},
               {"color0", fault_suite::Access::read_write},
               {"color1", fault_suite::Access::read_write},
               {"color2", fault_suite::Access::read_write},
               {"seed_mask", fault_suite::Access::read_only},
               {"length_mask", fault_suite::Access::read_only}},
    .call = [](QueueHandle queue, float* const* a,
               const HostCallbacks* callbacks) { return call(queue, a, callbacks, 0.5f); },
    .largest_call = [](QueueHandle queue, float* const* a,
                       const HostCallbacks* callbacks) { return call(queue, a, callbacks, 2147483520.0f / 40.0f); },
}};

}  // namespace fault_rows_color_transport
