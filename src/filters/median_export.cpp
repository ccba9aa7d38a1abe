// MedianFilter: the host's median filter.
#include "filters/median_filter.hpp"
#include "runtime/device_callbacks.hpp"
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/host_record.hpp"
#include "runtime/queue_handle.hpp"

#include <orvo/filters.h>

#include <climits>

namespace {
thread_local HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy
}  // namespace

ORVO_API ExportStatus MedianFilter(QueueHandle queue, float* data, const MedianFilterParameters* parameters) noexcept {
    if (queue == nullptr || data == nullptr || parameters == nullptr) return ORVO_STATUS_FAILURE;
    const median_filter::Parameters p = read_host_record(parameters);
    // The passes cannot be cancelled (no callbacks record): counts of 2^31 and more are refused,
    // whatever else the record holds.
    if (p.iterations >= median_filter::iterations_limit) return ORVO_STATUS_FAILURE;
    if (p.size == 0) return ORVO_STATUS_OK;
    if (p.size > static_cast<unsigned>(INT_MAX)) return ORVO_STATUS_FAILURE;
    const int n = static_cast<int>(p.size);
    // No callbacks record of its own: no probe, no announcements; a failure's message goes
    // where the queue's asynchronous errors go, to the record of the latest CreateSyclQueue.
    FrameOptions options = FrameOptions::unprobed();
    options.at_entry = [] { file_callbacks = device_callbacks(); };
    return run_guarded(
        queue, grid_estimate(n, n, 8), nullptr, file_callbacks,
        [&] { median_filter::filter<256>(*queue_from_handle(queue), data, p); }, options);
}
