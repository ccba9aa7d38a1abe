// The kernels of one iteration with one work item per row, for the host processor: the
// interior of a row is a loop without border tests that the compiler vectorises.
#include "runtime/row_cells.hpp"
#include "thermal/thermal_iteration.hpp"

#include <type_traits>
#include <utility>

namespace thermal {

namespace {

// The first cell of the grid behind an accessor.
template <class Accessor>
auto cells_of(const Accessor& a) {
    // Returns a raw, undecorated pointer to the grid's first float. The grids are row-major, so
    // cell (y, x) sits at y * columns + x.
    return a.template get_multi_ptr<sycl::access::decorated::no>().get();
}

// A grid read by signed (row, column) through its first cell.
struct Cells {
    // Reads p[y * columns + x] with no bounds test, so the coordinates passed must already lie
    // inside the grid.
    const float* p;
    index_t columns;
    float operator()(index_t y, index_t x) const { return p[y * columns + x]; }
};

}  // namespace

// The same six kernels with one work item per row. Each item computes every cell of its row and
// writes only cells of that row, and no grid read at a neighbour is written by the same kernel, so
// rows can run in any order.
void submit_iteration_on_rows(sycl::queue& queue, LaplacianLevel& level, const IterationInputs& in, bool window) {
    const IterationValues iv = in.values;  // copied into the kernels
    // window selects kernels 4 to 6 instead of 1 to 3; nothing else the caller passes differs.
    if (!window) {
        // 1: weathering, and the slope for the outflow and transfer.
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor heights(level.heights, cgh, sycl::read_only);
            sycl::accessor mask(level.weathering_mask, cgh, sycl::read_only);
            sycl::accessor loose(level.loose, cgh, sycl::read_write);
            sycl::accessor weathered(level.weathered, cgh, sycl::read_write);
            sycl::accessor slope_out(in.slope, cgh, sycl::write_only, sycl::no_init);
            // One item per row of level.range; the columns are walked inside the item.
            cgh.parallel_for(sycl::range<1>(level.range[0]), [=](sycl::id<1> row) {
                const index_t y = static_cast<index_t>(row[0]);
                // Values of the call as locals: the stores below cannot change them.
                const Weathering wl = iv.w;
                const index_t height = iv.rows, width = iv.columns;
                // Every grid pointer is taken once per row item, outside the cell loop, so the
                // inner loop works on plain pointers the compiler can vectorise.
                const Cells h{cells_of(heights), width};
                const float* mask_cells = cells_of(mask);
                float* loose_cells = cells_of(loose);
                float* weathered_cells = cells_of(weathered);
                float* slope_cells = cells_of(slope_out);
                // run is instantiated once per tag, so the mask test is made once per row and the
                // per-cell body in the loop has no branch on it.
                const auto run = [&](auto mask_tag) INLINE_CELL {
                    constexpr bool masked = decltype(mask_tag)::value;
                    const auto cell = [&](index_t x, const Neighbourhood& around) INLINE_CELL {
                        // c indexes every per-cell grid in the same row-major layout.
                        const index_t c = y * width + x;
                        const SlopeCurvature sc = slope_and_curvature(around);
                        slope_cells[c] = sc.slope;
                        // The loose thickness is read before the in-place add, as in
                        // weathering_cell.
                        float amount =
                            weathered_amount(wl, weathering_factor, sc.slope, sc.curvature, loose_cells[c]);
                        if constexpr (masked) amount = amount * mask_cells[c];
                        loose_cells[c] += amount;
                        // weathered gains the same amount as loose. The caller never swaps this
                        // grid, so it keeps a running total across iterations.
                        weathered_cells[c] += amount;
                    };
                    // for_each_in_row takes the border callable first, given height and width for
                    // clamped neighbourhood reads, and the interior callable second. This is the
                    // reverse of the (interior, border) order of stencil::cell_functions.
                    for_each_in_row(
                        y, height, width,
                        [&](index_t x) INLINE_CELL { cell(x, read_neighbourhood(h, y, x, height, width)); },
                        [&](index_t x) INLINE_CELL { cell(x, read_interior_neighbourhood(h, y, x)); });
                };
                // The switch is the same for every row, so all items take the same branch.
                if (iv.weathering_mask_on)
                    run(std::true_type{});
                else
                    run(std::false_type{});
            });
        });
        // 2: outflow capacity.
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor heights(level.heights, cgh, sycl::read_only);
            sycl::accessor loose(level.loose, cgh, sycl::read_only);
            // slope_in is read only at the cell itself, so a row item needs only its own row of
            // it.
            sycl::accessor slope_in(in.slope, cgh, sycl::read_only);
            sycl::accessor out(level.outflow, cgh, sycl::write_only, sycl::no_init);
            sycl::accessor next_loose(level.next_loose, cgh, sycl::write_only, sycl::no_init);
            // Kernel 2 reads heights around the cell but writes only outflow and next_loose at it.
            cgh.parallel_for(sycl::range<1>(level.range[0]), [=](sycl::id<1> row) {
                const index_t y = static_cast<index_t>(row[0]);
                // Values of the call as locals: the stores below cannot change them.
                const float drop = iv.talus_drop;
                const index_t height = iv.rows, width = iv.columns;
                const Cells h{cells_of(heights), width};
                const float* loose_cells = cells_of(loose);
                const float* slope_cells = cells_of(slope_in);
                float* out_cells = cells_of(out);
                float* next_loose_cells = cells_of(next_loose);
                // Stores the outflow capacity and starts next_loose as what is left after
                // shedding, for kernel 3 to complete.
                const auto cell = [&](index_t x, float d) INLINE_CELL {
                    const index_t c = y * width + x;
                    out_cells[c] = d;
                    next_loose_cells[c] = shed(loose_cells[c], d);
                };
                // Border callable first, interior second, as in kernel 1.
                for_each_in_row(
                    y, height, width,
                    [&](index_t x) INLINE_CELL {
                        // Outflow reads the slope only at the cell itself, as kernel 1 wrote it;
                        // only heights are read around it.
                        cell(x, outflow(h, y, x, height, width, slope_cells[y * width + x], drop));
                    },
                    [&](index_t x) INLINE_CELL {
                        // The interior form skips the row and column bounds, so it must only be
                        // given cells whose whole neighbourhood lies inside the grid.
                        cell(x, interior_outflow(h, y, x, slope_cells[y * width + x], drop));
                    });
            });
        });
        // 3: transfer.
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor heights(level.heights, cgh, sycl::read_only);
            sycl::accessor loose(level.loose, cgh, sycl::read_only);
            sycl::accessor slope_in(in.slope, cgh, sycl::read_only);
            sycl::accessor out(level.outflow, cgh, sycl::read_only);
            // The loss mask, not the weathering mask, enters here through the kept fraction.
            sycl::accessor mask(level.loss_mask, cgh, sycl::read_only);
            sycl::accessor next_loose(level.next_loose, cgh, sycl::read_write);
            sycl::accessor next_heights(level.next_heights, cgh, sycl::write_only, sycl::no_init);
            cgh.parallel_for(sycl::range<1>(level.range[0]), [=](sycl::id<1> row) {
                const index_t y = static_cast<index_t>(row[0]);
                // Values of the call as locals: the stores below cannot change them.
                const float drop = iv.talus_drop;
                const float loss = iv.transit_loss;
                const index_t height = iv.rows, width = iv.columns;
                const Cells h{cells_of(heights), width};
                // Slope, loose and outflow are wrapped as Cells because inflow reads them at the
                // neighbours, not only at the cell.
                const Cells s{cells_of(slope_in), width};
                const Cells l{cells_of(loose), width};
                const Cells o{cells_of(out), width};
                const float* mask_cells = cells_of(mask);
                float* next_loose_cells = cells_of(next_loose);
                // Each cell of the row gets a next height below, so the discarded contents of
                // next_heights never survive.
                float* next_heights_cells = cells_of(next_heights);
                const auto run = [&](auto mask_tag) INLINE_CELL {
                    constexpr bool masked = decltype(mask_tag)::value;
                    const auto cell = [&](index_t x, float in) INLINE_CELL {
                        const index_t c = y * width + x;
                        // masked is a compile-time constant, so the unmasked instance reads no
                        // mask cell and uses 1.0.
                        const float keep = kept_fraction(loss, masked ? mask_cells[c] : 1.0f);
                        // h(y, x) and l(y, x) are the current height and loose at this cell;
                        // next_loose_cells[c] still holds the shed value from kernel 2.
                        const Transferred t =
                            transfer(h(y, x), l(y, x), next_loose_cells[c], in, keep, transfer_rate);
                        next_heights_cells[c] = t.height;
                        // Only this row's item touches cell c of next_loose, so reading it above
                        // and overwriting it here cannot meet another item's write.
                        next_loose_cells[c] = t.loose;
                    };
                    // Same order as before: the border form takes height and width, and the
                    // interior form does not.
                    for_each_in_row(
                        y, height, width,
                        [&](index_t x) INLINE_CELL { cell(x, inflow(h, s, l, o, y, x, height, width, drop)); },
                        [&](index_t x) INLINE_CELL { cell(x, interior_inflow(h, s, l, o, y, x, drop)); });
                };
                // Chosen once per row, as in kernel 1.
                if (iv.loss_mask_on)
                    run(std::true_type{});
                else
                    run(std::false_type{});
            });
        });
    } else {
        // 4: window weathering, and the drift for the window outflow and transfer.
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor heights(level.heights, cgh, sycl::read_only);
            // The weathering mask scales the weathered amount, as in kernel 1.
            sycl::accessor mask(level.weathering_mask, cgh, sycl::read_only);
            sycl::accessor loose(level.loose, cgh, sycl::read_write);
            sycl::accessor weathered(level.weathered, cgh, sycl::read_write);
            sycl::accessor dx_out(in.drift_x, cgh, sycl::write_only, sycl::no_init);
            sycl::accessor dy_out(in.drift_y, cgh, sycl::write_only, sycl::no_init);
            cgh.parallel_for(sycl::range<1>(level.range[0]), [=](sycl::id<1> row) {
                const index_t y = static_cast<index_t>(row[0]);
                // Values of the call as locals: the stores below cannot change them.
                const Weathering wl = iv.w;
                const index_t height = iv.rows, width = iv.columns;
                const Cells h{cells_of(heights), width};
                const float* mask_cells = cells_of(mask);
                float* loose_cells = cells_of(loose);
                float* weathered_cells = cells_of(weathered);
                float* dx_cells = cells_of(dx_out);
                float* dy_cells = cells_of(dy_out);
                const auto run = [&](auto mask_tag) INLINE_CELL {
                    constexpr bool masked = decltype(mask_tag)::value;
                    // Same steps as window_weathering_cell: the drift from the slope and curvature
                    // is stored per cell, then the window amount is added to loose and weathered.
                    const auto cell = [&](index_t x, const Neighbourhood& around) INLINE_CELL {
                        const index_t c = y * width + x;
                        const SlopeCurvature sc = slope_and_curvature(around);
                        // drift takes the whole SlopeCurvature, not only slope and curvature.
                        const sycl::vec<float, 2> v = drift(wl, sc);
                        dx_cells[c] = v[0];
                        dy_cells[c] = v[1];
                        float amount =
                            weathered_amount(wl, window_weathering_factor, sc.slope, sc.curvature, loose_cells[c]);
                        if constexpr (masked) amount = amount * mask_cells[c];
                        loose_cells[c] += amount;
                        weathered_cells[c] += amount;
                    };
                    // Same border-then-interior order as in kernel 1.
                    for_each_in_row(
                        y, height, width,
                        [&](index_t x) INLINE_CELL { cell(x, read_neighbourhood(h, y, x, height, width)); },
                        [&](index_t x) INLINE_CELL { cell(x, read_interior_neighbourhood(h, y, x)); });
                };
                if (iv.weathering_mask_on)
                    run(std::true_type{});
                else
                    run(std::false_type{});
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
            cgh.parallel_for(sycl::range<1>(level.range[0]), [=](sycl::id<1> row) {
                const index_t y = static_cast<index_t>(row[0]);
                // Values of the call as locals: the stores below cannot change them.
                const index_t height = iv.rows, width = iv.columns;
                const Cells h{cells_of(heights), width};
                const float* loose_cells = cells_of(loose);
                // Drift is read only at the cell itself in this kernel.
                const float* dx_cells = cells_of(dx_in);
                const float* dy_cells = cells_of(dy_in);
                float* out_cells = cells_of(out);
                float* next_loose_cells = cells_of(next_loose);
                const auto cell = [&](index_t x, float d) INLINE_CELL {
                    const index_t c = y * width + x;
                    out_cells[c] = d;
                    next_loose_cells[c] = shed(loose_cells[c], d);
                };
                // Border form first, then interior, as in the other kernels.
                for_each_in_row(
                    y, height, width,
                    [&](index_t x) INLINE_CELL {
                        const index_t c = y * width + x;
                        // The cell's own drift from kernel 4 takes the place of kernel 2's slope
                        // and talus drop.
                        cell(x, window_outflow(h, y, x, height, width, dx_cells[c], dy_cells[c]));
                    },
                    [&](index_t x) INLINE_CELL {
                        const index_t c = y * width + x;
                        cell(x, interior_window_outflow(h, y, x, dx_cells[c], dy_cells[c]));
                    });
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
            cgh.parallel_for(sycl::range<1>(level.range[0]), [=](sycl::id<1> row) {
                const index_t y = static_cast<index_t>(row[0]);
                // Values of the call as locals: the stores below cannot change them.
                const float loss = iv.transit_loss;
                const index_t height = iv.rows, width = iv.columns;
                const Cells h{cells_of(heights), width};
                const Cells l{cells_of(loose), width};
                const Cells o{cells_of(out), width};
                // Drift is read at the neighbours too, so both components are wrapped as Cells.
                const Cells dx{cells_of(dx_in), width};
                const Cells dy{cells_of(dy_in), width};
                const float* mask_cells = cells_of(mask);
                float* next_loose_cells = cells_of(next_loose);
                float* next_heights_cells = cells_of(next_heights);
                const auto run = [&](auto mask_tag) INLINE_CELL {
                    constexpr bool masked = decltype(mask_tag)::value;
                    const auto cell = [&](index_t x, float in) INLINE_CELL {
                        const index_t c = y * width + x;
                        // As in kernel 3, the unmasked form uses a mask value of 1.0 without
                        // reading mask_cells.
                        const float keep = kept_fraction(loss, masked ? mask_cells[c] : 1.0f);
                        // Differs from kernel 3 only in the rate and in taking its inflow from the
                        // drift-based window_inflow.
                        const Transferred t =
                            transfer(h(y, x), l(y, x), next_loose_cells[c], in, keep, window_transfer_rate);
                        next_heights_cells[c] = t.height;
                        next_loose_cells[c] = t.loose;
                    };
                    for_each_in_row(
                        y, height, width,
                        [&](index_t x) INLINE_CELL {
                            cell(x, window_inflow(h, l, o, dx, dy, y, x, height, width));
                        },
                        [&](index_t x) INLINE_CELL { cell(x, interior_window_inflow(h, l, o, dx, dy, y, x)); });
                };
                // Tested once per row item; the tag fixes the cell body for the whole row.
                if (iv.loss_mask_on)
                    run(std::true_type{});
                else
                    run(std::false_type{});
            });
        });
    }
}

}  // namespace thermal
