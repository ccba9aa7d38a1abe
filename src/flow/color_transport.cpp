#include "flow/color_transport.hpp"

#include "flow/host_grids.hpp"
#include "flow/pit_filling.hpp"
#include "runtime/create_buffer.hpp"
#include "runtime/queue_handle.hpp"

namespace color_transport {

ColorTransport::ColorTransport(sycl::queue* q, const Parameters* p, float* heights_, float* color0_, float* color1_,
                               float* color2_, float* seed_mask_, float* length_mask_,
                               const HostCallbacks* callbacks, HostCallbacks& file_copy)
    : SimulationBase(handle_from_queue(q), callbacks, file_copy),
      queue(*q),
      range(flow_common::record_range(p->height, p->width)),
      params(*p),
      heights(create_buffer(heights_, range, queue, true)),
      filled(range),
      color0(create_buffer(color0_, range, queue, true)),
      color1(create_buffer(color1_, range, queue, true)),
      color2(create_buffer(color2_, range, queue, true)),
      sum0(range),
      sum1(range),
      sum2(range),
      visits(range),
      seed_mask(create_buffer(seed_mask_, range, queue, true)),
      length_mask(create_buffer(length_mask_, range, queue, true)) {}

void ColorTransport::process() {
    pit_filling::copy_grid(queue, heights, filled);
    fill_pits();
}

void ColorTransport::fill_pits() { pit_filling::fill_pits<LaplacianLevel>(queue, filled, params); }

}  // namespace color_transport
