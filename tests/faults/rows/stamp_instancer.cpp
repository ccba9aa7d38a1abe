#include "export_row.hpp"

#include <vector>

// Named after the file: the rows share translation units in unity builds.
namespace fault_rows_stamp_instancer {

// The stamp array is a grid-sized array of 64 stamps of 5 x 5 texels; four instances, one
// across the edge.
const fault_suite::Row row{{
    .name = "StampInstancer_Populate",
    .width = 40,
    .height = 40,
    .arrays = {{"heights", fault_suite::Access::read_write, fault_suite::Content::terrain},
               {"ids", fault_suite::Access::read_write},
               {"stamps", fault_suite::Access::read_only}},
    .cancelling = fault_suite::Cancelling::never_asks,
    .later_kernel = 1,  // two kernels: the heights under the instances, then the texels
    .call =
        [](QueueHandle queue, float* const* a, const HostCallbacks* callbacks) {
            static const auto fn =
                fault_suite::library_export<decltype(&::StampInstancer_Populate)>("StampInstancer_Populate");
            std::vector<StampInstance> instances{
                {10.5f, 10.5f, 0, 0.0f}, {12.0f, 11.0f, 3, 0.0f}, {0.0f, 39.0f, 63, 0.0f}, {30.2f, 20.7f, 7, 0.0f}};
            const StampInstancerParameters p{40, 40, 40, 40, 5, 5, static_cast<int>(instances.size())};
            return fn(queue, a[0], a[1], a[2], instances.data(), &p, callbacks);
        },
}};

}  // namespace fault_rows_stamp_instancer
