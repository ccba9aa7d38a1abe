#include "export_row.hpp"

// Named after the file: the rows share translation units in unity builds.
namespace fault_rows_median_filter {

// No callbacks record of its own: its messages reach the queue's record. No memory probe.
const fault_suite::Row row{{
    .name = "MedianFilter",
    .width = 40,
    .height = 40,
    .arrays = {{"data", fault_suite::Access::read_write, fault_suite::Content::terrain}},
    .cancelling = fault_suite::Cancelling::never_asks,
    .announces_memory = false,
    .probes_memory = false,
    .call =
        [](QueueHandle queue, float* const* a, const HostCallbacks*) {
            static const auto fn = fault_suite::library_export<decltype(&::MedianFilter)>("MedianFilter");
            const MedianFilterParameters p{40, 2, 3};  // three passes and the final copy
            return fn(queue, a[0], &p);
        },
}};

}  // namespace fault_rows_median_filter
