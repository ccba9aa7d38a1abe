#include "export_row.hpp"

// Named after the file: the rows share translation units in unity builds.
namespace fault_rows_flow {

// `work`: the trace length; the largest accepted gives a step value just below 2^31.
ExportStatus call(QueueHandle queue, float* const* a, const HostCallbacks* callbacks, float work) {
    static const auto fn = fault_suite::library_export<decltype(&::FlowSimulation)>("FlowSimulation");
    FlowParameters p{};
    p.width = 40;
    p.height = 28;
    p.trace_length = work;
    p.raise = 1.0f;
    p.seed = 7;
    return fn(queue, a[0], a[1], a[2], &p, callbacks);
}

const fault_suite::Row row{{
    .name = "FlowSimulation",
    .width = 40,
    .height = 28,
    .arrays = {{"heights", fault_suite::Access::read_only, fault_suite::Content::terrain},
               {"flow_map", fault_suite::Access::written},
               {"seed_mask", fault_suite::Access::read_only}},
    .call = [](QueueHandle queue, float* const* a,
               const HostCallbacks* callbacks) { return call(queue, a, callbacks, 0.5f); },
    .largest_call = [](QueueHandle queue, float* const* a,
                       const HostCallbacks* callbacks) { return call(queue, a, callbacks, 2147483520.0f / 40.0f); },
}};

}  // namespace fault_rows_flow
