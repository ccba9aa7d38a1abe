#include "flow/flow.hpp"

#include "flow/host_grids.hpp"
#include "flow/path_driver.hpp"
#include "flow/pit_filling.hpp"
#include "runtime/checked_int.hpp"
#include "runtime/create_buffer.hpp"
#include "runtime/queue_handle.hpp"

namespace flow {

Flow::Flow(sycl::queue* q, const Parameters* p, float* heights_, float* flow_map_, float* seed_mask_,
           const HostCallbacks* callbacks, HostCallbacks& file_copy)
    : SimulationBase(handle_from_queue(q), callbacks, file_copy),
      queue(*q),
      range(flow_common::record_range(p->height, p->width)),
      params(*p),
      heights(create_buffer(heights_, range, queue, false)),
      filled(range),
      flow_map(create_buffer(flow_map_, range, queue, true)),
      visits(range),
      seed_mask(create_buffer(seed_mask_, range, queue, false)) {}

void Flow::process() {
    std::optional<flow_common::SeedSet> seeds = flow_common::fill_and_seed(*this);
    if (!seeds) return;
    clear_maps();
    // Short calls trace 16 steps whatever s is. The full step count is s truncated, saturated
    // to 32 bits, with NaN and negative values giving 0: such a path still counts its seed
    // cell, and the batch weight of an s of 0 or less is 0.
    constexpr std::uint32_t short_steps = 16;
    const float s = flow_common::full_steps(params.width, params.trace_length);
    const std::uint32_t full_steps = checked_int<std::uint32_t>(s);
    const float raise = raise_per_visit(params.raise);
    const std::uint64_t cells = static_cast<std::uint64_t>(range[0]) * static_cast<std::uint64_t>(range[1]);
    flow_common::run_batches(*this, seeds->count, [&](const flow_common::Batch& batch, std::int32_t quota) {
        if (batch.short_count > 0)
            flow(seeds->seeds, batch.first, batch.short_count, short_steps, filled, visits, seeds->directions);
        // A batch the host stopped between its kernels is left out of the map.
        if (!flow(seeds->seeds, batch.first + batch.short_count, batch.full_count, full_steps, filled, visits,
                  seeds->directions))
            return;
        const float w =
            flow_common::batch_weight(seeds->count, static_cast<std::int32_t>(batch.short_count), quota, s, cells);
        accumulate({w, raise});
    });
}

bool Flow::fill_pits() {
    return pit_filling::fill_pits<LaplacianLevel>(queue, filled, params, [this] { return progress.poll(); });
}

}  // namespace flow
