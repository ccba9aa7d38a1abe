// The weathering iterations of one level: weathering, outflow and transfer kernels, or their
// window variants, then the exchange of current and next grids.
#include "thermal/thermal_cell.hpp"
#include "thermal/thermal_schedule.hpp"
#include "thermal/thermal_simulation.hpp"

#include <utility>

namespace thermal {

namespace {

using grid = sycl::buffer<float, 2>;

// A grid read by signed (row, column) through an accessor.
template <class Accessor>
struct Reader {
    const Accessor& a;
    float operator()(index_t y, index_t x) const {
        return a[sycl::id<2>(static_cast<std::size_t>(y), static_cast<std::size_t>(x))];
    }
};
template <class Accessor>
Reader(const Accessor&) -> Reader<Accessor>;

}  // namespace

void Thermal::simulation(float n, LaplacianLevel& level, int level_index, float /*unused*/) {
    const bool weathering_mask_on = parameters.use_weathering_mask != 0 && level.weathering_mask.size() != 1;
    const bool loss_mask_on = parameters.use_loss_mask != 0 && level.loss_mask.size() != 1;
    const index_t rows = static_cast<index_t>(level.range[0]);
    const index_t columns = static_cast<index_t>(level.range[1]);
    Weathering w = level_weathering(parameters, static_cast<int>(columns));
    float talus_drop = w.talus * w.scale;
    const float transit_loss = parameters.transit_loss;

    grid slope(level.range);
    grid drift_x(level.range);
    grid drift_y(level.range);

    const IterationPlan plan = IterationPlan::of(n, level_index, level.finer == nullptr);
    const int count = iteration_count(n);
    const double cells = static_cast<double>(rows * columns);

    for (int i = 0; i < count; ++i) {
        const bool window = plan.window(i);
        if (plan.settled(i)) {
            w.talus = 0.0f;
            talus_drop = 0.0f;
        }
        if (!window) {
            // 1: weathering, and the slope for the outflow and transfer.
            queue.submit([&](sycl::handler& cgh) {
                sycl::accessor heights(level.heights, cgh, sycl::read_only);
                sycl::accessor mask(level.weathering_mask, cgh, sycl::read_only);
                sycl::accessor loose(level.loose, cgh, sycl::read_write);
                sycl::accessor weathered(level.weathered, cgh, sycl::read_write);
                sycl::accessor slope_out(slope, cgh, sycl::write_only, sycl::no_init);
                cgh.parallel_for(level.range, [=](sycl::item<2> item) {
                    float s, k;
                    sycl::vec<float, 2> gradient;
                    find_slope_and_curvature(item, heights, s, k, gradient);
                    slope_out[item] = s;
                    float amount = weathered_amount(w, weathering_factor, s, k, loose[item]);
                    if (weathering_mask_on) amount = amount * mask[item];
                    loose[item] += amount;
                    weathered[item] += amount;
                });
            });
            // 2: outflow capacity.
            queue.submit([&](sycl::handler& cgh) {
                sycl::accessor heights(level.heights, cgh, sycl::read_only);
                sycl::accessor loose(level.loose, cgh, sycl::read_only);
                sycl::accessor slope_in(slope, cgh, sycl::read_only);
                sycl::accessor out(level.outflow, cgh, sycl::write_only, sycl::no_init);
                sycl::accessor next_loose(level.next_loose, cgh, sycl::write_only, sycl::no_init);
                cgh.parallel_for(level.range, [=](sycl::item<2> item) {
                    const index_t y = static_cast<index_t>(item[0]);
                    const index_t x = static_cast<index_t>(item[1]);
                    const float d = outflow(Reader{heights}, y, x, rows, columns, slope_in[item], talus_drop);
                    out[item] = d;
                    next_loose[item] = shed(loose[item], d);
                });
            });
            // 3: transfer.
            queue.submit([&](sycl::handler& cgh) {
                sycl::accessor heights(level.heights, cgh, sycl::read_only);
                sycl::accessor loose(level.loose, cgh, sycl::read_only);
                sycl::accessor slope_in(slope, cgh, sycl::read_only);
                sycl::accessor out(level.outflow, cgh, sycl::read_only);
                sycl::accessor mask(level.loss_mask, cgh, sycl::read_only);
                sycl::accessor next_loose(level.next_loose, cgh, sycl::read_write);
                sycl::accessor next_heights(level.next_heights, cgh, sycl::write_only, sycl::no_init);
                cgh.parallel_for(level.range, [=](sycl::item<2> item) {
                    const index_t y = static_cast<index_t>(item[0]);
                    const index_t x = static_cast<index_t>(item[1]);
                    const float in = inflow(Reader{heights}, Reader{slope_in}, Reader{loose}, Reader{out}, y, x, rows,
                                            columns, talus_drop);
                    const float keep = kept_fraction(transit_loss, loss_mask_on ? mask[item] : 1.0f);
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
                sycl::accessor dx_out(drift_x, cgh, sycl::write_only, sycl::no_init);
                sycl::accessor dy_out(drift_y, cgh, sycl::write_only, sycl::no_init);
                cgh.parallel_for(level.range, [=](sycl::item<2> item) {
                    float s, k;
                    sycl::vec<float, 2> gradient;
                    find_slope_and_curvature(item, heights, s, k, gradient);
                    const sycl::vec<float, 2> v = drift(w, SlopeCurvature{s, k, gradient[0], gradient[1]});
                    dx_out[item] = v[0];
                    dy_out[item] = v[1];
                    float amount = weathered_amount(w, window_weathering_factor, s, k, loose[item]);
                    if (weathering_mask_on) amount = amount * mask[item];
                    loose[item] += amount;
                    weathered[item] += amount;
                });
            });
            // 5: window outflow capacity.
            queue.submit([&](sycl::handler& cgh) {
                sycl::accessor heights(level.heights, cgh, sycl::read_only);
                sycl::accessor loose(level.loose, cgh, sycl::read_only);
                sycl::accessor dx_in(drift_x, cgh, sycl::read_only);
                sycl::accessor dy_in(drift_y, cgh, sycl::read_only);
                sycl::accessor out(level.outflow, cgh, sycl::write_only, sycl::no_init);
                sycl::accessor next_loose(level.next_loose, cgh, sycl::write_only, sycl::no_init);
                cgh.parallel_for(level.range, [=](sycl::item<2> item) {
                    const index_t y = static_cast<index_t>(item[0]);
                    const index_t x = static_cast<index_t>(item[1]);
                    const float d = window_outflow(Reader{heights}, y, x, rows, columns, dx_in[item], dy_in[item]);
                    out[item] = d;
                    next_loose[item] = shed(loose[item], d);
                });
            });
            // 6: window transfer.
            queue.submit([&](sycl::handler& cgh) {
                sycl::accessor heights(level.heights, cgh, sycl::read_only);
                sycl::accessor loose(level.loose, cgh, sycl::read_only);
                sycl::accessor out(level.outflow, cgh, sycl::read_only);
                sycl::accessor dx_in(drift_x, cgh, sycl::read_only);
                sycl::accessor dy_in(drift_y, cgh, sycl::read_only);
                sycl::accessor mask(level.loss_mask, cgh, sycl::read_only);
                sycl::accessor next_loose(level.next_loose, cgh, sycl::read_write);
                sycl::accessor next_heights(level.next_heights, cgh, sycl::write_only, sycl::no_init);
                cgh.parallel_for(level.range, [=](sycl::item<2> item) {
                    const index_t y = static_cast<index_t>(item[0]);
                    const index_t x = static_cast<index_t>(item[1]);
                    const float in = window_inflow(Reader{heights}, Reader{loose}, Reader{out}, Reader{dx_in},
                                                   Reader{dy_in}, y, x, rows, columns);
                    const float keep = kept_fraction(transit_loss, loss_mask_on ? mask[item] : 1.0f);
                    const Transferred t =
                        transfer(heights[item], loose[item], next_loose[item], in, keep, window_transfer_rate);
                    next_heights[item] = t.height;
                    next_loose[item] = t.loose;
                });
            });
        }
        std::swap(level.heights, level.next_heights);
        std::swap(level.loose, level.next_loose);
        if (progress.add(cells)) break;
    }
}

}  // namespace thermal
