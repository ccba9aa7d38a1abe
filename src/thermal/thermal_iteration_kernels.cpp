// The kernels of one weathering iteration, each a 3 x 3 stencil run by the shared launcher: row
// items with a vectorised interior on the host processor, one item per cell elsewhere.
#include "thermal/thermal_iteration.hpp"
#include "thermal/thermal_iteration_cells.hpp"

#include <type_traits>

namespace thermal {

namespace {

using stencil::Cells;
using stencil::cells_of;

// Runs `cell(y, x, around)` on every cell with its clamped 3 x 3 neighbourhood of `heights`.
template <class Heights, class Cell>
void launch_on_neighbourhoods(sycl::handler& cgh, const StencilLauncher& launch, sycl::range<2> range,
                              const Heights& heights, const Cell& cell) {
    const index_t rows = static_cast<index_t>(range[0]);
    const index_t columns = static_cast<index_t>(range[1]);
    launch.parallel_for(
        cgh, range,
        [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
            cell(y, x, read_interior_neighbourhood(Cells{cells_of(heights), columns}, y, x));
        },
        [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
            cell(y, x, read_neighbourhood(Cells{cells_of(heights), columns}, y, x, rows, columns));
        });
}

// Runs `run(std::true_type)` or `run(std::false_type)` by a switch of the whole launch.
template <class Run>
void with_switch(bool on, const Run& run) {
    if (on)
        run(std::true_type{});
    else
        run(std::false_type{});
}

}  // namespace

void submit_iteration(sycl::queue& queue, const StencilLauncher& launch, LaplacianLevel& level,
                      const IterationInputs& in, bool window) {
    const IterationValues iv = in.values;  // copied into the kernels
    const index_t width = iv.columns;
    if (!window) {
        // 1: weathering, and the slope for the outflow and transfer.
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor heights(level.heights, cgh, sycl::read_only);
            sycl::accessor mask(level.weathering_mask, cgh, sycl::read_only);
            sycl::accessor loose(level.loose, cgh, sycl::read_write);
            sycl::accessor weathered(level.weathered, cgh, sycl::read_write);
            sycl::accessor slope_out(in.slope, cgh, sycl::write_only, sycl::no_init);
            with_switch(iv.weathering_mask_on, [&](auto masked) {
                launch_on_neighbourhoods(
                    cgh, launch, level.range, heights,
                    [=](index_t y, index_t x, const Neighbourhood& around) ORVO_STENCIL_INLINE {
                        weathering_cell<decltype(masked)::value>(iv.w, around, y * width + x, cells_of(loose),
                                                                 cells_of(weathered), cells_of(slope_out),
                                                                 cells_of(mask));
                    });
            });
        });
        // 2: outflow capacity.
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor heights(level.heights, cgh, sycl::read_only);
            sycl::accessor loose(level.loose, cgh, sycl::read_only);
            sycl::accessor slope_in(in.slope, cgh, sycl::read_only);
            sycl::accessor out(level.outflow, cgh, sycl::write_only, sycl::no_init);
            sycl::accessor next_loose(level.next_loose, cgh, sycl::write_only, sycl::no_init);
            const auto cell = [=](index_t y, index_t x, float d) ORVO_STENCIL_INLINE {
                outflow_cell(d, y * width + x, cells_of(loose), cells_of(out), cells_of(next_loose));
            };
            launch.parallel_for(
                cgh, level.range,
                [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
                    const Cells h{cells_of(heights), width};
                    cell(y, x, interior_outflow(h, y, x, cells_of(slope_in)[y * width + x], iv.talus_drop));
                },
                [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
                    const Cells h{cells_of(heights), width};
                    cell(y, x,
                         outflow(h, y, x, iv.rows, width, cells_of(slope_in)[y * width + x], iv.talus_drop));
                });
        });
        // 3: transfer.
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor heights(level.heights, cgh, sycl::read_only);
            sycl::accessor loose(level.loose, cgh, sycl::read_only);
            sycl::accessor slope_in(in.slope, cgh, sycl::read_only);
            sycl::accessor out(level.outflow, cgh, sycl::read_only);
            sycl::accessor mask(level.loss_mask, cgh, sycl::read_only);
            sycl::accessor next_loose(level.next_loose, cgh, sycl::read_write);
            sycl::accessor next_heights(level.next_heights, cgh, sycl::write_only, sycl::no_init);
            with_switch(iv.loss_mask_on, [&](auto masked) {
                const auto cell = [=](index_t y, index_t x, float inflow) ORVO_STENCIL_INLINE {
                    transfer_cell<decltype(masked)::value>(inflow, transfer_rate, iv.transit_loss, y * width + x,
                                                           cells_of(heights), cells_of(loose), cells_of(mask),
                                                           cells_of(next_loose), cells_of(next_heights));
                };
                launch.parallel_for(
                    cgh, level.range,
                    [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
                        const Cells h{cells_of(heights), width}, s{cells_of(slope_in), width};
                        const Cells l{cells_of(loose), width}, o{cells_of(out), width};
                        cell(y, x, interior_inflow(h, s, l, o, y, x, iv.talus_drop));
                    },
                    [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
                        const Cells h{cells_of(heights), width}, s{cells_of(slope_in), width};
                        const Cells l{cells_of(loose), width}, o{cells_of(out), width};
                        cell(y, x, inflow(h, s, l, o, y, x, iv.rows, width, iv.talus_drop));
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
            sycl::accessor dx_out(in.drift_x, cgh, sycl::write_only, sycl::no_init);
            sycl::accessor dy_out(in.drift_y, cgh, sycl::write_only, sycl::no_init);
            with_switch(iv.weathering_mask_on, [&](auto masked) {
                launch_on_neighbourhoods(
                    cgh, launch, level.range, heights,
                    [=](index_t y, index_t x, const Neighbourhood& around) ORVO_STENCIL_INLINE {
                        window_weathering_cell<decltype(masked)::value>(iv.w, around, y * width + x,
                                                                        cells_of(loose), cells_of(weathered),
                                                                        cells_of(dx_out), cells_of(dy_out),
                                                                        cells_of(mask));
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
            const auto cell = [=](index_t y, index_t x, float d) ORVO_STENCIL_INLINE {
                outflow_cell(d, y * width + x, cells_of(loose), cells_of(out), cells_of(next_loose));
            };
            launch.parallel_for(
                cgh, level.range,
                [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
                    const index_t c = y * width + x;
                    const Cells h{cells_of(heights), width};
                    cell(y, x, interior_window_outflow(h, y, x, cells_of(dx_in)[c], cells_of(dy_in)[c]));
                },
                [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
                    const index_t c = y * width + x;
                    const Cells h{cells_of(heights), width};
                    cell(y, x, window_outflow(h, y, x, iv.rows, width, cells_of(dx_in)[c], cells_of(dy_in)[c]));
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
                const auto cell = [=](index_t y, index_t x, float inflow) ORVO_STENCIL_INLINE {
                    transfer_cell<decltype(masked)::value>(inflow, window_transfer_rate, iv.transit_loss, y * width + x,
                                                           cells_of(heights), cells_of(loose), cells_of(mask),
                                                           cells_of(next_loose), cells_of(next_heights));
                };
                launch.parallel_for(
                    cgh, level.range,
                    [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
                        const Cells h{cells_of(heights), width}, l{cells_of(loose), width}, o{cells_of(out), width};
                        const Cells dx{cells_of(dx_in), width}, dy{cells_of(dy_in), width};
                        cell(y, x, interior_window_inflow(h, l, o, dx, dy, y, x));
                    },
                    [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
                        const Cells h{cells_of(heights), width}, l{cells_of(loose), width}, o{cells_of(out), width};
                        const Cells dx{cells_of(dx_in), width}, dy{cells_of(dy_in), width};
                        cell(y, x, window_inflow(h, l, o, dx, dy, y, x, iv.rows, width));
                    });
            });
        });
    }
}

}  // namespace thermal
