// The kernels of one iteration with one work item per cell.
#include "thermal/thermal_iteration.hpp"

namespace thermal {

namespace {

// A grid read by signed (row, column) through an accessor.
template <class Accessor>
struct Reader {
    // Holds the accessor by reference. operator() casts signed coordinates to std::size_t for the
    // accessor's id, so the shared outflow and inflow functions, which take any (y, x) reader,
    // read accessors here just as they read raw-pointer grids elsewhere.
    const Accessor& a;
    float operator()(index_t y, index_t x) const {
        return a[sycl::id<2>(static_cast<std::size_t>(y), static_cast<std::size_t>(x))];
    }
};
// Deduction guide so that Reader{heights} need not name the accessor type.
template <class Accessor>
Reader(const Accessor&) -> Reader<Accessor>;

}  // namespace

// The same six kernels as submit_iteration, written out with one work item per cell. The mask
// switches are tested in each item at run time instead of selecting a template, and every grid is
// reached through its accessor.
void submit_iteration_on_cells(sycl::queue& queue, LaplacianLevel& level, const IterationInputs& in, bool window) {
    const IterationValues iv = in.values;  // copied into the kernels
    if (!window) {
        // 1: weathering, and the slope for the outflow and transfer.
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor heights(level.heights, cgh, sycl::read_only);
            sycl::accessor mask(level.weathering_mask, cgh, sycl::read_only);
            sycl::accessor loose(level.loose, cgh, sycl::read_write);
            sycl::accessor weathered(level.weathered, cgh, sycl::read_write);
            sycl::accessor slope_out(in.slope, cgh, sycl::write_only, sycl::no_init);
            // One item per cell of level.range. Each item writes only its own cell of slope, loose
            // and weathered, and reads neighbours only from heights, which no kernel of this
            // iteration writes.
            cgh.parallel_for(level.range, [=](sycl::item<2> item) {
                float s, k;
                sycl::vec<float, 2> gradient;
                // Computes slope s, curvature k and the gradient from the item's neighbourhood in
                // heights; kernel 1 uses only s and k.
                find_slope_and_curvature(item, heights, s, k, gradient);
                slope_out[item] = s;
                // loose is read before the in-place add below, the same order as in
                // weathering_cell.
                float amount = weathered_amount(iv.w, weathering_factor, s, k, loose[item]);
                // The switch has one value for the whole launch, so every item takes the same
                // branch.
                if (iv.weathering_mask_on) amount = amount * mask[item];
                loose[item] += amount;
                weathered[item] += amount;
            });
        });
        // 2: outflow capacity.
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor heights(level.heights, cgh, sycl::read_only);
            sycl::accessor loose(level.loose, cgh, sycl::read_only);
            sycl::accessor slope_in(in.slope, cgh, sycl::read_only);
            sycl::accessor out(level.outflow, cgh, sycl::write_only, sycl::no_init);
            sycl::accessor next_loose(level.next_loose, cgh, sycl::write_only, sycl::no_init);
            cgh.parallel_for(level.range, [=](sycl::item<2> item) {
                const index_t y = static_cast<index_t>(item[0]);
                const index_t x = static_cast<index_t>(item[1]);
                // rows and columns go to outflow for the border cells. This path has no separate
                // interior loop, so every cell uses the form with border handling.
                const float d = outflow(Reader{heights}, y, x, iv.rows, iv.columns, slope_in[item], iv.talus_drop);
                out[item] = d;
                // next_loose starts as loose minus what the cell can shed, and kernel 3 completes
                // it.
                next_loose[item] = shed(loose[item], d);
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
            cgh.parallel_for(level.range, [=](sycl::item<2> item) {
                const index_t y = static_cast<index_t>(item[0]);
                const index_t x = static_cast<index_t>(item[1]);
                // inflow reads the neighbours' outflow, slope and loose, so it relies on kernel 2
                // having finished over the whole grid.
                const float in = inflow(Reader{heights}, Reader{slope_in}, Reader{loose}, Reader{out}, y, x, iv.rows,
                                        iv.columns, iv.talus_drop);
                // With the mask off, the kept fraction is taken with a mask value of 1.0.
                const float keep = kept_fraction(iv.transit_loss, iv.loss_mask_on ? mask[item] : 1.0f);
                // next_loose[item] still holds the shed value from kernel 2; transfer combines it
                // with the inflow and the kept fraction at the ordinary transfer rate.
                const Transferred t =
                    transfer(heights[item], loose[item], next_loose[item], in, keep, transfer_rate);
                next_heights[item] = t.height;
                next_loose[item] = t.loose;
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
            cgh.parallel_for(level.range, [=](sycl::item<2> item) {
                float s, k;
                sycl::vec<float, 2> gradient;
                find_slope_and_curvature(item, heights, s, k, gradient);
                // Packs s, k and the gradient's two components into SlopeCurvature, in that order,
                // for drift.
                const sycl::vec<float, 2> v = drift(iv.w, SlopeCurvature{s, k, gradient[0], gradient[1]});
                dx_out[item] = v[0];
                dy_out[item] = v[1];
                float amount = weathered_amount(iv.w, window_weathering_factor, s, k, loose[item]);
                if (iv.weathering_mask_on) amount = amount * mask[item];
                loose[item] += amount;
                weathered[item] += amount;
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
            cgh.parallel_for(level.range, [=](sycl::item<2> item) {
                const index_t y = static_cast<index_t>(item[0]);
                const index_t x = static_cast<index_t>(item[1]);
                // The cell's stored drift replaces the slope and talus drop of kernel 2.
                const float d = window_outflow(Reader{heights}, y, x, iv.rows, iv.columns, dx_in[item], dy_in[item]);
                out[item] = d;
                next_loose[item] = shed(loose[item], d);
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
            cgh.parallel_for(level.range, [=](sycl::item<2> item) {
                const index_t y = static_cast<index_t>(item[0]);
                const index_t x = static_cast<index_t>(item[1]);
                // Window inflow reads the neighbours' drift components as well as their heights,
                // loose and outflow.
                const float in = window_inflow(Reader{heights}, Reader{loose}, Reader{out}, Reader{dx_in},
                                               Reader{dy_in}, y, x, iv.rows, iv.columns);
                const float keep = kept_fraction(iv.transit_loss, iv.loss_mask_on ? mask[item] : 1.0f);
                // Only the rate differs from kernel 3's transfer.
                const Transferred t =
                    transfer(heights[item], loose[item], next_loose[item], in, keep, window_transfer_rate);
                next_heights[item] = t.height;
                next_loose[item] = t.loose;
            });
        });
    }
}

}  // namespace thermal
