// Cellular3D_Render: the host's cellular rendition of a heightfield.
#include "filters/cellular3d.hpp"
#include "filters/cellular_plan.hpp"
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/host_record.hpp"

#include <orvo/filters.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {
thread_local HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy
}  // namespace

ORVO_API ExportStatus Cellular3D_Render(QueueHandle queue, float* heights, const float* mask, float* values,
                                        Cellular3DParameters* parameters, const HostCallbacks* callbacks) noexcept {
    // Requests the kernels cannot run are refused before the record is touched or anything called.
    if (queue == nullptr || heights == nullptr || values == nullptr || parameters == nullptr) return ORVO_STATUS_FAILURE;
    Cellular3D::Parameters p = read_host_record(parameters);
    const cellular::ScalePlan plan = cellular::plan_scale(p);
    if (!cellular::accepts(p, plan)) return ORVO_STATUS_FAILURE;

    // The scale used reaches the host's record before the memory probe, also when 2 follows.
    p.scale = plan.scale;
    std::memcpy(reinterpret_cast<unsigned char*>(parameters) + offsetof(Cellular3DParameters, scale), &p.scale,
                sizeof p.scale);

    const std::optional<std::uint64_t> bytes = cellular::estimate_bytes(plan, p.width, p.height);
    const Estimate estimate = bytes && *bytes <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                                  ? Estimate(static_cast<std::int64_t>(*bytes))
                                  : Estimate::refused(ORVO_STATUS_INSUFFICIENT_MEMORY);
    return run_guarded(queue, estimate, callbacks, file_callbacks, [&] {
        Cellular3D cells(queue, &p, callbacks, file_callbacks);
        if (p.generator != 0)
            cells.render<1>(heights, values, mask);
        else
            cells.render<0>(heights, values, mask);
    });
}
