/*
 * Runs colour transport over the host's grids: fill_and_seed prepares the seed set, the sums are
 * cleared once, and run_batches hands each batch to a callback that traces its short paths and
 * then its full ones with color_transport_full before blend_batch blends them into the colours.
 * Because blend_batch zeroes the sums and visits itself, each later batch also starts from zero
 * without another clear_sums. A tracing that returns false leaves its batch unblended.
 */
#include "flow/color_transport.hpp"

#include "flow/host_grids.hpp"
#include "flow/path_driver.hpp"
#include "flow/pit_filling.hpp"
#include "runtime/create_buffer.hpp"
#include "runtime/queue_handle.hpp"

namespace color_transport {

// Heights and both masks are wrapped with create_buffer(..., false) and the three colours with
// true; filled, the three sums and visits are buffers of the same range made without host data.
ColorTransport::ColorTransport(sycl::queue* q, const Parameters* p, float* heights_, float* color0_, float* color1_,
                               float* color2_, float* seed_mask_, float* length_mask_,
                               const HostCallbacks* callbacks, HostCallbacks& file_copy)
    : SimulationBase(handle_from_queue(q), callbacks, file_copy),
      queue(*q),
      range(flow_common::record_range(p->height, p->width)),
      params(*p),
      heights(create_buffer(heights_, range, queue, false)),
      filled(range),
      color0(create_buffer(color0_, range, queue, true)),
      color1(create_buffer(color1_, range, queue, true)),
      color2(create_buffer(color2_, range, queue, true)),
      sum0(range),
      sum1(range),
      sum2(range),
      visits(range),
      seed_mask(create_buffer(seed_mask_, range, queue, false)),
      length_mask(create_buffer(length_mask_, range, queue, false)) {}

void ColorTransport::process() {
    std::optional<flow_common::SeedSet> seeds = flow_common::fill_and_seed(*this);
    if (!seeds) return;
    clear_sums();
    // For example a color_inertia of 0.9 gives 16 / 1.0 - 14 = 2.
    const float own_weight = own_colour_weight(params.color_inertia);
    const std::uint64_t cells = static_cast<std::uint64_t>(range[0]) * static_cast<std::uint64_t>(range[1]);
    flow_common::run_batches(*this, seeds->count, [&](const flow_common::Batch& batch, std::int32_t quota) {
        const float s = flow_common::full_steps(params.width, params.trace_length);
        const float m = flow_common::short_steps(s);
        // A batch the host stopped between its kernels is left out of the colours.
        if (batch.short_count > 0 &&
            !color_transport_full(seeds->seeds, batch.first, batch.short_count, m, filled, color0, color1, color2,
                                  sum0, sum1, sum2, visits, seeds->directions, length_mask))
            return;
        // The full paths take the seeds right after the short ones of the same batch.
        if (!color_transport_full(seeds->seeds, batch.first + batch.short_count, batch.full_count, s, filled, color0,
                                  color1, color2, sum0, sum1, sum2, visits, seeds->directions, length_mask))
            return;
        const float w = flow_common::batch_weight(seeds->count, static_cast<std::int32_t>(batch.short_count), quota,
                                                  s, cells);
        // Reached only when both tracings of the batch ran to their end.
        blend_batch({w, own_weight, params.blend, raise_step(params.raise)});
    });
}

bool ColorTransport::fill_pits() {
    return pit_filling::fill_pits<LaplacianLevel>(queue, filled, params, [this] { return progress.poll(); });
}

}  // namespace color_transport
