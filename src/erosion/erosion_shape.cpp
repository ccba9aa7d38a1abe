// Shaping of a level between iterations: optional mask seeding, the fused shaping stencil, and the
// kernel that applies the staged change.
#include "erosion/parallel_erosion.hpp"
#include "erosion/shape_cell.hpp"
#include "runtime/stencil_launcher.hpp"

namespace parallel_erosion {

// Only the explicit instantiations at the end of this file make the two variants available to
// other translation units, because the template body lives here.
template <bool with_mask>
void ParallelErosion::shape(sycl::buffer<float, 2>& heights, sycl::buffer<float, 2>& flow_map,
                            sycl::buffer<float, 2>& shape_delta, sycl::buffer<float, 2>& shape_mask,
                            sycl::buffer<float, 2>& shape_mask_next, sycl::buffer<float, 2>& erosion_map) {
    const sycl::range<2> range = heights.get_range();
    const int columns32 = static_cast<int>(range[1]);
    // A cell's length in height units. For example, a world_size of 1024 over 512 columns with
    // height_scale 2 gives 1.0, and the shaping thresholds scale with this length.
    const ShapeSettings settings{params.world_size / (static_cast<float>(columns32) * params.height_scale),
                                 params.shaping_balance, factor_b, factor_c};
    if constexpr (with_mask) {
        // Seeds the mask in place from the flow grid before the stencil reads it. The buffer
        // dependency on shape_mask orders this kernel first, and a cell's mask can only grow here.
        queue_copy.submit([&](sycl::handler& cgh) {
            sycl::accessor flow(flow_map, cgh, sycl::read_only);
            sycl::accessor mask(shape_mask, cgh, sycl::read_write);
            cgh.parallel_for(flow_map.get_range(), [=](sycl::item<2> item) { mask[item] = seeded_mask(flow[item], mask[item]); });
        });
    }
    const stencil::StencilLauncher launch(queue_copy);
    // The stencil only reads the heights and writes the change to shape_delta. Every cell
    // therefore sees its neighbours' heights from before this call; writing the heights here would
    // mix old and new neighbours.
    queue_copy.submit([&](sycl::handler& cgh) {
        sycl::accessor grid(heights, cgh, sycl::read_only);
        sycl::accessor delta(shape_delta, cgh, sycl::write_only);
        sycl::accessor eroded(erosion_map, cgh, sycl::read_write);
        const stencil::index_t rows = static_cast<stencil::index_t>(range[0]);
        const stencil::index_t columns = static_cast<stencil::index_t>(range[1]);
        // Without a mask the two mask arguments are unused stand-ins. The pointers are taken once
        // per work item, so a row's loop keeps them in registers.
        const auto run = [&](auto mask, auto mask_next) {
            launch.parallel_for(cgh, range, [=] {
                const float* mask_cells = nullptr;
                float* next_cells = nullptr;
                if constexpr (with_mask) {
                    mask_cells = stencil::cells_of(mask);
                    next_cells = stencil::cells_of(mask_next);
                }
                const float* grid_cells = stencil::cells_of(grid);
                float* delta_cells = stencil::cells_of(delta);
                float* eroded_cells = stencil::cells_of(eroded);
                const auto cell = [=](stencil::index_t y, stencil::index_t x, stencil::index_t ym, stencil::index_t yp,
                                      stencil::index_t xm, stencil::index_t xp) ORVO_STENCIL_INLINE {
                    const float change = shape_change<with_mask>(grid_cells, mask_cells, next_cells, columns, y, x, ym,
                                                                 yp, xm, xp, settings);
                    const stencil::index_t c = y * columns + x;
                    delta_cells[c] = change;
                    // erosion_map accumulates the signed change of every shaping call, so a rise
                    // reduces it as well.
                    eroded_cells[c] = eroded_cells[c] + change;
                };
                // The first function indexes neighbours without clamping, so it only suits cells
                // whose eight neighbours exist. The second clamps each neighbour index to the
                // grid. For example, at y = 0 the row above is row 0 itself, and at the last
                // column the right neighbour is the cell itself.
                return stencil::cell_functions(
                    [=](stencil::index_t y, stencil::index_t x)
                        ORVO_STENCIL_INLINE { cell(y, x, y - 1, y + 1, x - 1, x + 1); },
                    [=](stencil::index_t y, stencil::index_t x) ORVO_STENCIL_INLINE {
                        cell(y, x, y > 0 ? y - 1 : 0, y + 1 < rows ? y + 1 : y, x > 0 ? x - 1 : 0,
                             x + 1 < columns ? x + 1 : x);
                    });
            });
        };
        // The mask accessors are created only in the masked variant, so the unmasked kernel places
        // no dependency on either mask buffer.
        if constexpr (with_mask) {
            sycl::accessor mask(shape_mask, cgh, sycl::read_only);
            sycl::accessor mask_next(shape_mask_next, cgh, sycl::write_only);
            run(mask, mask_next);
        } else {
            run(0, 0);
        }
    });
    // Applies the staged change after the stencil has finished, then leaves shape_delta at zero
    // for whatever reads it next.
    queue_copy.submit([&](sycl::handler& cgh) {
        sycl::accessor grid(heights, cgh, sycl::read_write);
        sycl::accessor delta(shape_delta, cgh, sycl::read_write);
        cgh.parallel_for(range, [=](sycl::item<2> item) {
            grid[item] += delta[item];
            delta[item] = 0.0f;
        });
    });
}

template void ParallelErosion::shape<true>(sycl::buffer<float, 2>&, sycl::buffer<float, 2>&, sycl::buffer<float, 2>&,
                                           sycl::buffer<float, 2>&, sycl::buffer<float, 2>&, sycl::buffer<float, 2>&);
template void ParallelErosion::shape<false>(sycl::buffer<float, 2>&, sycl::buffer<float, 2>&, sycl::buffer<float, 2>&,
                                            sycl::buffer<float, 2>&, sycl::buffer<float, 2>&, sycl::buffer<float, 2>&);

}  // namespace parallel_erosion
