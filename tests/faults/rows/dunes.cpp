#include "export_row.hpp"

namespace {

const fault_suite::Row row{{
    .name = "DuneSimulation",
    .width = 32,
    .height = 32,
    .arrays = {{"height", fault_suite::Access::read_write, fault_suite::Content::terrain},
               {"sand", fault_suite::Access::read_write},
               {"output", fault_suite::Access::written}},
    .cancelling = fault_suite::Cancelling::stops_with_ok,
    .call =
        [](QueueHandle queue, float* const* a, const HostCallbacks* callbacks) {
            static const auto fn = fault_suite::library_export<decltype(&::DuneSimulation)>("DuneSimulation");
            DuneParameters p{};
            p.width = p.height = 32;
            p.duration = 39.5f / 2560.0f;  // 40 time steps
            p.angle = 33.0f;
            p.terrain_size = 32.0f;
            p.height_scale = 1.0f;
            return fn(queue, a[0], a[1], a[2], &p, callbacks);
        },
}};

}  // namespace
