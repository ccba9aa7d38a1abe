// StampInstancer_Populate: the host's stamp instancing.
#include "filters/stamp_parameters.hpp"
#include "filters/stamp_texel.hpp"
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/host_record.hpp"
#include "runtime/queue_handle.hpp"
#include "runtime/usm_ptr.hpp"

#include <orvo/filters.h>

#include <cstdint>
#include <limits>

namespace {
thread_local HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy
}  // namespace

namespace stamp_instancer {

bool accepts(const Parameters& p, const float* heights, const float* ids, const float* stamps,
             const Instance* instances) {
    // Negatives are refused first, so the later unsigned casts and products see only non-negative
    // values.
    if (p.width < 0 || p.height < 0 || p.stamps_width < 0 || p.stamps_height < 0 || p.stamp_width < 0 ||
        p.stamp_height < 0 || p.instance_count < 0)
        return false;
    // A product of two 32-bit values cannot overflow 64 bits.
    const std::int64_t cells = std::int64_t{p.width} * p.height;
    const std::int64_t n = p.instance_count;
    // Every instance samples the height grid, which needs at least one cell.
    if (n > 0 && cells == 0) return false;
    if (cells > 0 && (heights == nullptr || ids == nullptr)) return false;
    if (n > 0 && instances == nullptr) return false;
    const std::uint64_t texels = texels_per_stamp(p);
    // With no instances or empty stamps, the texel kernel places nothing, so stamps and indices
    // are not checked.
    if (n == 0 || texels == 0) return true;
    // Keeps n x texels, the second kernel's range, within 64 bits.
    if (texels > std::numeric_limits<std::uint64_t>::max() / static_cast<std::uint64_t>(n)) return false;
    const std::uint64_t atlas = static_cast<std::uint64_t>(p.stamps_width) * static_cast<std::uint64_t>(p.stamps_height);
    if (atlas > 0 && stamps == nullptr) return false;
    // Example: a 100 x 40 array holds 4000 texels; with 16 x 16 stamps that is 15 whole stamps, so
    // index 15 (texels 3840 to 4095) is refused.
    const std::uint64_t stamp_count = atlas / texels;  // stamps wholly inside the array
    for (std::int64_t i = 0; i < n; ++i)
        if (std::uint64_t{instances[i].stamp_index} >= stamp_count) return false;
    return true;
}

Estimate estimate(const Parameters& p) {
    // 8 bytes per cell covers the float heights and ids grids.
    const auto grids = checked_product(8 * std::int64_t{p.width}, p.height);
    const auto atlas = checked_product(4 * std::int64_t{p.stamps_width}, p.stamps_height);
    const std::int64_t records = 16 * std::int64_t{p.instance_count};
    // Each part is checked so that the sum cannot exceed 64 bits.
    if (!grids || !atlas || *grids > std::numeric_limits<std::int64_t>::max() - *atlas - records)
        return Estimate::refused(ORVO_STATUS_INSUFFICIENT_MEMORY);
    return Estimate(*grids + *atlas + records);
}

namespace {

// Kernel #1 samples every instance's height; kernel #2 merges every (instance, texel) pair.
// Submitted in order; returns without waiting. All pointers are device pointers.
void populate(sycl::queue& queue, float* heights, float* ids, const float* stamps, Instance* instances,
              const Parameters& p) {
    const std::int64_t w = p.width, h = p.height;
    const std::uint64_t n = static_cast<std::uint64_t>(p.instance_count);
    if (n == 0) return;
    // place_texel reads in.z written here, so the texel kernel depends on this kernel's writes.
    queue.parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) {
        Instance& in = instances[i[0]];
        in.z = height_under(heights, w, h, in.x, in.y);
    });
    const TexelGrid grid = texel_grid(p);
    // Stamps without texels: only the heights under the instances are sampled.
    if (grid.texels == 0) return;
    queue.parallel_for(sycl::range<1>(n * grid.texels), [=](sycl::id<1> k) {
        place_texel(k[0], grid, instances, stamps, heights, ids);
    });
}

}  // namespace
}  // namespace stamp_instancer

ORVO_API ExportStatus StampInstancer_Populate(QueueHandle queue, float* heights, float* ids, const float* stamps,
                                              StampInstance* instances, const StampInstancerParameters* parameters,
                                              const HostCallbacks* callbacks) noexcept {
    // Requests the kernels cannot run are refused before anything is probed or called.
    if (queue == nullptr || parameters == nullptr) return ORVO_STATUS_FAILURE;
    const stamp_instancer::Parameters p = read_host_record(parameters);
    // Validation happens on the copied record, before run_guarded probes or allocates anything.
    if (!stamp_instancer::accepts(p, heights, ids, stamps, instances)) return ORVO_STATUS_FAILURE;

    return run_guarded(queue, stamp_instancer::estimate(p), callbacks, file_callbacks, [&] {
        sycl::queue& q = *queue_from_handle(queue);
        // Rows are height and columns width, matching the Y * width + X indexing in place_texel.
        const sycl::range<2> grid(static_cast<std::size_t>(p.height), static_cast<std::size_t>(p.width));
        // On a host-processor device every array is the host's own; elsewhere only the grids come back.
        usm_ptr<float, 2> device_heights(grid, q, heights, true, true);
        usm_ptr<float, 2> device_ids(grid, q, ids, true, true);
        usm_ptr<stamp_instancer::Instance, 1> device_instances(sycl::range<1>(static_cast<std::size_t>(p.instance_count)),
                                                               q, instances, false, true);
        usm_ptr<float, 2> device_stamps(
            sycl::range<2>(static_cast<std::size_t>(p.stamps_height), static_cast<std::size_t>(p.stamps_width)), q,
            const_cast<float*>(stamps), false, true);
        stamp_instancer::populate(q, device_heights.state->data, device_ids.state->data, device_stamps.state->data,
                                  device_instances.state->data, p);
    });
}
