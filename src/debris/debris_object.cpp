// The debris object's construction and the warp tables' fill.
#include "debris/debris_simulation.hpp"
#include "debris/warp_noise.hpp"
#include "runtime/create_buffer.hpp"
#include "runtime/queue_handle.hpp"

namespace debris {

// Members are initialised in the class's declaration order, so `params` is copied before
// `grid_range` reads its grid_size, and `context` is built before `context_buffer` wraps its
// address. Members are destroyed in reverse order, so `context_buffer` goes before the `context`
// it wraps.
Debris::Debris(QueueHandle queue_handle, float* heights_host, float* debris_host, float* mask_host,
               float* tracks_host, const Parameters* parameters, const HostCallbacks* callbacks,
               HostCallbacks& file_copy)
    : SimulationBase(queue_handle, callbacks, file_copy),
      queue(queue_from_handle(queue_handle)),
      params(*parameters),
      grid_range(params.grid_size, params.grid_size),
      heights(create_buffer(heights_host, grid_range, *queue, true)),
      debris(create_buffer(debris_host, grid_range, *queue, true)),
      mask(create_buffer(mask_host, grid_range, *queue, true)),
      tracks(create_buffer(tracks_host, grid_range, *queue, true)),
      sim_particles(sycl::range<1>(batch_size)),
      pos_particles(sycl::range<1>(batch_size)),
      ren_particles(sycl::range<1>(batch_size)),
      pixel_prefix(sycl::range<1>(batch_size)),
      noise_range(warp_rows, warp_columns),
      noise_a(noise_range),
      noise_b(noise_range),
      context(GlobalContext::of(params)),
      context_buffer(create_buffer(&context, sycl::range<1>(1), *queue, true)) {
    // Both fills are only queued; the constructor returns without waiting. The two seed
    // derivations reduce modulo 431 and 479, so the tables normally differ even though both come
    // from one record seed.
    generate_warpnoise(noise_a, table_seed_a(params.seed));
    generate_warpnoise(noise_b, table_seed_b(params.seed));
}

// The column count is passed as a float captured by value. The table is captured by reference,
// which works because the command group runs inside submit.
void Debris::generate_warpnoise(sycl::buffer<float, 2>& table, std::uint32_t seed) {
    const float columns = static_cast<float>(table.get_range()[1]);
    queue->submit([&](sycl::handler& cgh) {
        // no_init discards the table's earlier contents, which is correct here because the kernel
        // writes every cell.
        sycl::accessor out(table, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(table.get_range(), [=](sycl::item<2> item) {
            // item[0] is the row and item[1] the column of the cell being filled.
            out[item] = warp_noise_cell(static_cast<std::uint32_t>(item[0]), static_cast<std::uint32_t>(item[1]), seed,
                                        columns);
        });
    });
}

}  // namespace debris
