// The kernels of one weathering iteration, each a 3 x 3 stencil run by the shared launcher in its
// bound form: row items with a vectorised interior on the host processor, one item per cell
// elsewhere, the grid pointers taken once per item.
#include "thermal/thermal_iteration.hpp"
#include "thermal/thermal_iteration_cells.hpp"

#include <type_traits>

namespace thermal {

namespace {

using stencil::cells_of;

// Runs `run(std::true_type)` or `run(std::false_type)` by a switch of the whole launch.
template <class Run>
void with_switch(bool on, const Run& run) {
    // Turns the runtime switch into a compile-time tag, so each kernel is built as two template
    // instances and the choice is made once per submission on the host. For example, with the
    // weathering mask off, run gets std::false_type and builds weathering_cells<false>, whose
    // cells never read the mask.
    if (on)
        run(std::true_type{});
    else
        run(std::false_type{});
}

}  // namespace

// Enqueues the three kernels of one iteration in order. Each reads the current heights and loose
// grids, and the last two fill next_loose and next_heights, which the caller swaps in afterwards.
// Nothing waits here: the SYCL runtime orders the kernels by the buffers their accessors name, so
// kernel 2 starts only after kernel 1 has written slope and loose.
void submit_iteration(sycl::queue& queue, const StencilLauncher& launch, LaplacianLevel& level,
                      const IterationInputs& in, bool window) {
    const IterationValues iv = in.values;  // copied into the kernels
    const index_t rows = iv.rows;
    const index_t width = iv.columns;
    if (!window) {
        // 1: weathering, and the slope for the outflow and transfer.
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor heights(level.heights, cgh, sycl::read_only);
            // The mask accessor is declared whether or not the mask is on, so one command group
            // serves both instances; the unmasked cells never read through it.
            sycl::accessor mask(level.weathering_mask, cgh, sycl::read_only);
            // Read and write, because each cell reads its loose thickness to size the weathered
            // amount and then adds that amount in place.
            sycl::accessor loose(level.loose, cgh, sycl::read_write);
            sycl::accessor weathered(level.weathered, cgh, sycl::read_write);
            // No initial contents are needed, since every cell's slope is written here before
            // kernels 2 and 3 read it.
            sycl::accessor slope_out(in.slope, cgh, sycl::write_only, sycl::no_init);
            with_switch(iv.weathering_mask_on, [&](auto masked) {
                // The launcher calls this factory inside the kernel, where cells_of turns the
                // accessors into raw pointers, and runs the returned (interior, border) pair over
                // level.range.
                launch.parallel_for(cgh, level.range, [=] {
                    return weathering_cells<decltype(masked)::value>(iv.w, rows, width, cells_of(heights),
                                                                     cells_of(loose), cells_of(weathered),
                                                                     cells_of(slope_out), cells_of(mask));
                });
            });
        });
        // 2: outflow capacity.
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor heights(level.heights, cgh, sycl::read_only);
            sycl::accessor loose(level.loose, cgh, sycl::read_only);
            sycl::accessor slope_in(in.slope, cgh, sycl::read_only);
            sycl::accessor out(level.outflow, cgh, sycl::write_only, sycl::no_init);
            // Written whole here as loose minus what each cell sheds. Kernel 3 then reads it back
            // and overwrites it, so kernels 2 and 3 must keep this order.
            sycl::accessor next_loose(level.next_loose, cgh, sycl::write_only, sycl::no_init);
            launch.parallel_for(cgh, level.range, [=] {
                // talus_drop is zero on settled iterations, as the caller sets it.
                return outflow_cells(iv.talus_drop, rows, width, cells_of(heights), cells_of(loose),
                                     cells_of(slope_in), cells_of(out), cells_of(next_loose));
            });
        });
        // 3: transfer.
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor heights(level.heights, cgh, sycl::read_only);
            sycl::accessor loose(level.loose, cgh, sycl::read_only);
            sycl::accessor slope_in(in.slope, cgh, sycl::read_only);
            // Transfer needs the outflow of every neighbour, which is why outflow is its own
            // kernel, finished over the whole grid before this one runs.
            sycl::accessor out(level.outflow, cgh, sycl::read_only);
            sycl::accessor mask(level.loss_mask, cgh, sycl::read_only);
            sycl::accessor next_loose(level.next_loose, cgh, sycl::read_write);
            // Kernel 3 writes every cell's next height, so the old contents can be discarded.
            sycl::accessor next_heights(level.next_heights, cgh, sycl::write_only, sycl::no_init);
            with_switch(iv.loss_mask_on, [&](auto masked) {
                launch.parallel_for(cgh, level.range, [=] {
                    return transfer_cells<decltype(masked)::value>(
                        iv.talus_drop, iv.transit_loss, rows, width, cells_of(heights), cells_of(loose),
                        cells_of(slope_in), cells_of(out), cells_of(mask), cells_of(next_loose),
                        cells_of(next_heights));
                });
            });
        });
    } else {
        // 4: window weathering, and the drift for the window outflow and transfer.
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor heights(level.heights, cgh, sycl::read_only);
            sycl::accessor mask(level.weathering_mask, cgh, sycl::read_only);
            sycl::accessor loose(level.loose, cgh, sycl::read_write);
            sycl::accessor weathered(level.weathered, cgh, sycl::read_write);
            // Both drift components are written for every cell here and read back by kernels 5 and
            // 6, in place of the slope grid of ordinary iterations.
            sycl::accessor dx_out(in.drift_x, cgh, sycl::write_only, sycl::no_init);
            sycl::accessor dy_out(in.drift_y, cgh, sycl::write_only, sycl::no_init);
            with_switch(iv.weathering_mask_on, [&](auto masked) {
                launch.parallel_for(cgh, level.range, [=] {
                    return window_weathering_cells<decltype(masked)::value>(
                        iv.w, rows, width, cells_of(heights), cells_of(loose), cells_of(weathered), cells_of(dx_out),
                        cells_of(dy_out), cells_of(mask));
                });
            });
        });
        // 5: window outflow capacity.
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor heights(level.heights, cgh, sycl::read_only);
            sycl::accessor loose(level.loose, cgh, sycl::read_only);
            sycl::accessor dx_in(in.drift_x, cgh, sycl::read_only);
            sycl::accessor dy_in(in.drift_y, cgh, sycl::read_only);
            sycl::accessor out(level.outflow, cgh, sycl::write_only, sycl::no_init);
            sycl::accessor next_loose(level.next_loose, cgh, sycl::write_only, sycl::no_init);
            launch.parallel_for(cgh, level.range, [=] {
                // Window outflow takes the cell's stored drift and no talus drop.
                return window_outflow_cells(rows, width, cells_of(heights), cells_of(loose), cells_of(dx_in),
                                            cells_of(dy_in), cells_of(out), cells_of(next_loose));
            });
        });
        // 6: window transfer.
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor heights(level.heights, cgh, sycl::read_only);
            sycl::accessor loose(level.loose, cgh, sycl::read_only);
            sycl::accessor out(level.outflow, cgh, sycl::read_only);
            sycl::accessor dx_in(in.drift_x, cgh, sycl::read_only);
            sycl::accessor dy_in(in.drift_y, cgh, sycl::read_only);
            sycl::accessor mask(level.loss_mask, cgh, sycl::read_only);
            sycl::accessor next_loose(level.next_loose, cgh, sycl::read_write);
            sycl::accessor next_heights(level.next_heights, cgh, sycl::write_only, sycl::no_init);
            with_switch(iv.loss_mask_on, [&](auto masked) {
                launch.parallel_for(cgh, level.range, [=] {
                    return window_transfer_cells<decltype(masked)::value>(
                        iv.transit_loss, rows, width, cells_of(heights), cells_of(loose), cells_of(out),
                        cells_of(dx_in), cells_of(dy_in), cells_of(mask), cells_of(next_loose),
                        cells_of(next_heights));
                });
            });
        });
    }
}

}  // namespace thermal
