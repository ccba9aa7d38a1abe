// The per-cell apply that ends a pass's rendering, as a row kernel on the stencil launcher: on the
// host processor each row is one loop over plain pointers, as flat as the plain loop.
#include "erosion/parallel_erosion.hpp"
#include "erosion/render_trail.hpp"
#include "runtime/stencil_launcher.hpp"

namespace parallel_erosion {

void ParallelErosion::apply_changes(sycl::buffer<float, 2>& heights, sycl::buffer<int, 2>& weight_counts,
                                    sycl::buffer<std::int64_t, 2>& change_sums, sycl::buffer<float, 2>& erosion_map,
                                    sycl::buffer<float, 2>& deposition_map) {
    const StencilLauncher launch(queue_copy);
    const stencil::index_t columns = static_cast<stencil::index_t>(heights.get_range()[1]);
    queue_copy.submit([&](sycl::handler& cgh) {
        sycl::accessor weights(weight_counts, cgh, sycl::read_write);
        sycl::accessor sums(change_sums, cgh, sycl::read_write);
        sycl::accessor grid(heights, cgh, sycl::read_write);
        sycl::accessor deposited(deposition_map, cgh, sycl::read_write);
        sycl::accessor eroded(erosion_map, cgh, sycl::read_write);
        // No neighbours are read: the ring cells take the same function. The pointers are taken
        // once per work item, so a row's loop keeps them in registers.
        launch.parallel_for(cgh, heights.get_range(), [=] {
            const auto cell = [sum = stencil::cells_of(sums), weight = stencil::cells_of(weights),
                               height = stencil::cells_of(grid), deposition = stencil::cells_of(deposited),
                               erosion = stencil::cells_of(eroded),
                               columns](stencil::index_t y, stencil::index_t x) ORVO_STENCIL_INLINE {
                const stencil::index_t c = y * columns + x;
                apply_change(sum[c], weight[c], height[c], deposition[c], erosion[c]);
            };
            return stencil::cell_functions(cell, cell);
        });
    });
}

}  // namespace parallel_erosion
