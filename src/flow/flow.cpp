#include "flow/flow.hpp"

#include "flow/host_grids.hpp"
#include "flow/pit_filling.hpp"
#include "runtime/create_buffer.hpp"
#include "runtime/queue_handle.hpp"

namespace flow {

Flow::Flow(sycl::queue* q, const Parameters* p, float* heights_, float* flow_map_, float* seed_mask_,
           const HostCallbacks* callbacks, HostCallbacks& file_copy)
    : SimulationBase(handle_from_queue(q), callbacks, file_copy),
      queue(*q),
      range(flow_common::record_range(p->height, p->width)),
      params(*p),
      heights(create_buffer(heights_, range, queue, true)),
      filled(range),
      flow_map(create_buffer(flow_map_, range, queue, true)),
      visits(range),
      seed_mask(create_buffer(seed_mask_, range, queue, true)) {}

void Flow::process() {
    pit_filling::copy_grid(queue, heights, filled);
    fill_pits();
}

void Flow::fill_pits() { pit_filling::fill_pits<LaplacianLevel>(queue, filled, params); }

}  // namespace flow
