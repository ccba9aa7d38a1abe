/*
 * One fault row runs ThermalSimulation on a 40 x 28 terrain through call(), which differs between
 * the row's two entries only in the amount. The ordinary call uses 0.02. The largest_call uses the
 * greatest accepted amount, so the row covers both a small run and one whose counts approach 2^31.
 */
#include "export_row.hpp"

// Named after the file: the rows share translation units in unity builds.
namespace fault_rows_thermal {

// `work`: the amount; the largest accepted gives counts just below 2^31.
ExportStatus call(QueueHandle queue, float* const* a, const HostCallbacks* callbacks, float work) {
    static const auto fn = fault_suite::library_export<decltype(&::ThermalSimulation)>("ThermalSimulation");
    ThermalParameters p{};
    p.width = 40;
    p.height = 28;
    p.amount = work;
    p.weathering_rate = 3.0f;
    p.weathering_character = 0.6f;
    p.talus_angle = 30.0f;
    p.feature_size = 8.0f;
    p.world_size = 40.0f;
    p.height_scale = 1.0f;
    p.transit_loss = 0.3f;
    // Both masks are enabled, matching the read_only weathering_mask and loss_mask arrays passed
    // as a[3] and a[4].
    p.use_weathering_mask = 1;
    p.use_loss_mask = 1;
    return fn(queue, a[0], a[1], a[2], a[3], a[4], &p, callbacks);
}

// 2147483520 is 2^31 - 128, the largest float below 2^31; divided by 2560 it gives 838860.75 as
// the largest amount.
const fault_suite::Row row{{
    .name = "ThermalSimulation",
    .width = 40,
    .height = 28,
    .arrays = {{"heights", fault_suite::Access::read_write, fault_suite::Content::terrain},
               {"loose", fault_suite::Access::written},
               {"weathered", fault_suite::Access::written},
               {"weathering_mask", fault_suite::Access::read_only},
               {"loss_mask", fault_suite::Access::read_only}},
    .call = [](QueueHandle queue, float* const* a,
               const HostCallbacks* callbacks) { return call(queue, a, callbacks, 0.02f); },
    .largest_call = [](QueueHandle queue, float* const* a,
                       const HostCallbacks* callbacks) { return call(queue, a, callbacks, 2147483520.0f / 2560.0f); },
}};

}  // namespace fault_rows_thermal
