// Thermal weathering as plain host loops over std::vector grids, on the same per-cell
// arithmetic, schedule and resampling as the device kernels: the yardstick the kernels are
// checked and measured against. Not part of the library; tests and benchmarks include it.
#pragma once

#include "resampling/magic_arithmetic.hpp"
#include "runtime/row_cells.hpp"
#include "thermal/thermal_cell.hpp"
#include "thermal/thermal_parameters.hpp"
#include "thermal/thermal_schedule.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace thermal::reference {

// Small grids run on the calling thread: a team costs more than it saves there.
inline bool worth_a_team(index_t cells) { return cells >= 16384; }

struct Level {
    index_t rows = 0;
    index_t columns = 0;
    std::vector<float> heights, loose, weathered, next_heights, next_loose, outflow, detail;
    // One cell when absent or not in use, as the one-cell buffer marker.
    std::vector<float> weathering_mask, loss_mask;
    bool finest = false;

    std::size_t cells() const { return static_cast<std::size_t>(rows * columns); }
    auto reader(const std::vector<float>& g) const {
        return [p = g.data(), c = columns](index_t y, index_t x) { return p[y * c + x]; };
    }
};

inline std::vector<float> halve(const std::vector<float>& src, index_t rows, index_t columns) {
    const index_t r = rows / 2, c = columns / 2;
    std::vector<float> dst(static_cast<std::size_t>(r * c));
    const bool parallel = worth_a_team(r * c);
#pragma omp parallel for schedule(static) if (parallel)
    for (index_t y = 0; y < r; ++y)
        for (index_t x = 0; x < c; ++x)
            dst[y * c + x] = resampling::downsample_magic_value(src.data(), static_cast<int>(rows),
                                                                static_cast<int>(columns), static_cast<int>(y),
                                                                static_cast<int>(x));
    return dst;
}

inline std::unique_ptr<Level> coarser_level(Level& fine, const Parameters& p) {
    auto level = std::make_unique<Level>();
    level->rows = fine.rows / 2;
    level->columns = fine.columns / 2;
    level->heights = halve(fine.heights, fine.rows, fine.columns);
    const auto halve_mask = [&](const std::vector<float>& mask, std::uint8_t flag) {
        return flag != 0 && mask.size() != 1 ? halve(mask, fine.rows, fine.columns) : mask;
    };
    level->weathering_mask = halve_mask(fine.weathering_mask, p.use_weathering_mask);
    level->loss_mask = halve_mask(fine.loss_mask, p.use_loss_mask);
    const std::size_t n = level->cells();
    level->loose.assign(n, 0.0f);
    level->weathered.assign(n, 0.0f);
    level->next_heights.resize(n);
    level->next_loose.resize(n);
    level->outflow.resize(n);
    level->detail.resize(n);
    const int cr = static_cast<int>(level->rows), cc = static_cast<int>(level->columns);
    const float* coarse = level->heights.data();
    const bool parallel = worth_a_team(fine.rows * fine.columns);
#pragma omp parallel for schedule(static) if (parallel)
    for (index_t y = 0; y < fine.rows; ++y)
        for (index_t x = 0; x < fine.columns; ++x)
            fine.detail[y * fine.columns + x] = resampling::laplacian_detail_value(
                fine.heights[y * fine.columns + x],
                resampling::upsample_magic_sum(coarse, cr, cc, static_cast<int>(y), static_cast<int>(x)));
    return level;
}

inline void rebuild_finer(const Level& coarse, Level& fine, const Parameters& p) {
    const float unit =
        p.world_size / (static_cast<float>(static_cast<std::int32_t>(coarse.columns)) * p.height_scale);
    const bool loss = p.use_loss_mask != 0 && fine.loss_mask.size() != 1;
    const int cr = static_cast<int>(coarse.rows), cc = static_cast<int>(coarse.columns);
    const bool parallel = worth_a_team(fine.rows * fine.columns);
#pragma omp parallel for schedule(static) if (parallel)
    for (index_t y = 0; y < fine.rows; ++y) {
        for (index_t x = 0; x < fine.columns; ++x) {
            const int yi = static_cast<int>(y), xi = static_cast<int>(x);
            const index_t cell = y * fine.columns + x;
            const float h = resampling::upsample_magic(coarse.heights.data(), cr, cc, yi, xi);
            const float w = resampling::upsample_magic(coarse.weathered.data(), cr, cc, yi, xi);
            const float l = resampling::upsample_magic(coarse.loose.data(), cr, cc, yi, xi);
            const float e = loss ? resampling::laplacian_detail_value(
                                       fine.loss_mask[cell],
                                       resampling::upsample_magic_sum(coarse.loss_mask.data(), cr, cc, yi, xi))
                                 : 0.0f;
            const Rebuilt r = rebuild(h, l, w, fine.detail[cell], e, unit, p.transit_loss);
            fine.heights[cell] = r.height;
            fine.loose[cell] = r.loose;
            fine.weathered[cell] = w;
        }
    }
}

// Runs row(y) for every row of a level, as the host processor runs a kernel of one work item per
// row: on the calling thread below 256 rows, else on a team, each thread a contiguous stretch.
template <class Row>
inline void for_each_row(index_t rows, const Row& row) {
#pragma omp parallel for schedule(static) if (rows >= 256)
    for (index_t y = 0; y < rows; ++y) row(y);
}

// Calls f with std::true_type when `on`, else with std::false_type: a mask test decided once per
// row instead of once per cell.
template <class F>
inline void with_flag(bool on, const F& f) {
    if (on)
        f(std::true_type{});
    else
        f(std::false_type{});
}

// n iterations on one level, as the device loop runs them, in the host processor's row kernels'
// shape: each row's border cells through the clamped form, its interior through the form without
// border tests.
inline void simulate(Level& level, float n, int level_index, const Parameters& p) {
    const index_t rows = level.rows, columns = level.columns;
    const bool weathering_mask_on = p.use_weathering_mask != 0 && level.weathering_mask.size() != 1;
    const bool loss_mask_on = p.use_loss_mask != 0 && level.loss_mask.size() != 1;
    Weathering w = level_weathering(p, static_cast<int>(columns));
    float talus_drop = w.talus * w.scale;
    std::vector<float> slope(level.cells()), drift_x(level.cells()), drift_y(level.cells());
    const IterationPlan plan = IterationPlan::of(n, level_index, level.finest);
    const int count = iteration_count(n);

    for (int i = 0; i < count; ++i) {
        const bool window = plan.window(i);
        if (plan.settled(i)) {
            w.talus = 0.0f;
            talus_drop = 0.0f;
        }
        const float* heights_cells = level.heights.data();
        const float* weathering_mask = level.weathering_mask.data();
        const float* loss_mask = level.loss_mask.data();
        float* loose_cells = level.loose.data();
        float* weathered_cells = level.weathered.data();
        float* next_loose_cells = level.next_loose.data();
        float* next_heights_cells = level.next_heights.data();
        float* out_cells = level.outflow.data();
        float* slope_cells = slope.data();
        float* dx_cells = drift_x.data();
        float* dy_cells = drift_y.data();
        const Weathering iteration_w = w;
        const float iteration_drop = talus_drop;
        const float transit_loss = p.transit_loss;
        if (!window) {
            for_each_row(rows, [&](index_t y) {
                // Values of the call as locals: the stores below cannot change them.
                const Weathering wl = iteration_w;
                const index_t height = rows, width = columns;
                const auto h = level.reader(level.heights);
                with_flag(weathering_mask_on, [&](auto mask_tag) INLINE_CELL {
                    constexpr bool masked = decltype(mask_tag)::value;
                    const auto cell = [&](index_t x, const Neighbourhood& around) INLINE_CELL {
                        const index_t c = y * width + x;
                        const SlopeCurvature sc = slope_and_curvature(around);
                        slope_cells[c] = sc.slope;
                        float amount =
                            weathered_amount(wl, weathering_factor, sc.slope, sc.curvature, loose_cells[c]);
                        if constexpr (masked) amount = amount * weathering_mask[c];
                        loose_cells[c] += amount;
                        weathered_cells[c] += amount;
                    };
                    for_each_in_row(
                        y, height, width,
                        [&](index_t x) INLINE_CELL { cell(x, read_neighbourhood(h, y, x, height, width)); },
                        [&](index_t x) INLINE_CELL { cell(x, read_interior_neighbourhood(h, y, x)); });
                });
            });
            for_each_row(rows, [&](index_t y) {
                const float drop = iteration_drop;
                const index_t height = rows, width = columns;
                const auto h = level.reader(level.heights);
                const auto cell = [&](index_t x, float d) INLINE_CELL {
                    const index_t c = y * width + x;
                    out_cells[c] = d;
                    next_loose_cells[c] = shed(loose_cells[c], d);
                };
                for_each_in_row(
                    y, height, width,
                    [&](index_t x) INLINE_CELL {
                        cell(x, outflow(h, y, x, height, width, slope_cells[y * width + x], drop));
                    },
                    [&](index_t x) INLINE_CELL {
                        cell(x, interior_outflow(h, y, x, slope_cells[y * width + x], drop));
                    });
            });
            for_each_row(rows, [&](index_t y) {
                const float drop = iteration_drop;
                const float loss = transit_loss;
                const index_t height = rows, width = columns;
                const auto h = level.reader(level.heights);
                const auto s = level.reader(slope);
                const auto l = level.reader(level.loose);
                const auto o = level.reader(level.outflow);
                with_flag(loss_mask_on, [&](auto mask_tag) INLINE_CELL {
                    constexpr bool masked = decltype(mask_tag)::value;
                    const auto cell = [&](index_t x, float in) INLINE_CELL {
                        const index_t c = y * width + x;
                        const float keep = kept_fraction(loss, masked ? loss_mask[c] : 1.0f);
                        const Transferred t =
                            transfer(heights_cells[c], loose_cells[c], next_loose_cells[c], in, keep, transfer_rate);
                        next_heights_cells[c] = t.height;
                        next_loose_cells[c] = t.loose;
                    };
                    for_each_in_row(
                        y, height, width,
                        [&](index_t x) INLINE_CELL { cell(x, inflow(h, s, l, o, y, x, height, width, drop)); },
                        [&](index_t x) INLINE_CELL { cell(x, interior_inflow(h, s, l, o, y, x, drop)); });
                });
            });
        } else {
            for_each_row(rows, [&](index_t y) {
                const Weathering wl = iteration_w;
                const index_t height = rows, width = columns;
                const auto h = level.reader(level.heights);
                with_flag(weathering_mask_on, [&](auto mask_tag) INLINE_CELL {
                    constexpr bool masked = decltype(mask_tag)::value;
                    const auto cell = [&](index_t x, const Neighbourhood& around) INLINE_CELL {
                        const index_t c = y * width + x;
                        const SlopeCurvature sc = slope_and_curvature(around);
                        const sycl::vec<float, 2> v = drift(wl, sc);
                        dx_cells[c] = v[0];
                        dy_cells[c] = v[1];
                        float amount =
                            weathered_amount(wl, window_weathering_factor, sc.slope, sc.curvature, loose_cells[c]);
                        if constexpr (masked) amount = amount * weathering_mask[c];
                        loose_cells[c] += amount;
                        weathered_cells[c] += amount;
                    };
                    for_each_in_row(
                        y, height, width,
                        [&](index_t x) INLINE_CELL { cell(x, read_neighbourhood(h, y, x, height, width)); },
                        [&](index_t x) INLINE_CELL { cell(x, read_interior_neighbourhood(h, y, x)); });
                });
            });
            for_each_row(rows, [&](index_t y) {
                const index_t height = rows, width = columns;
                const auto h = level.reader(level.heights);
                const auto cell = [&](index_t x, float d) INLINE_CELL {
                    const index_t c = y * width + x;
                    out_cells[c] = d;
                    next_loose_cells[c] = shed(loose_cells[c], d);
                };
                for_each_in_row(
                    y, height, width,
                    [&](index_t x) INLINE_CELL {
                        const index_t c = y * width + x;
                        cell(x, window_outflow(h, y, x, height, width, dx_cells[c], dy_cells[c]));
                    },
                    [&](index_t x) INLINE_CELL {
                        const index_t c = y * width + x;
                        cell(x, interior_window_outflow(h, y, x, dx_cells[c], dy_cells[c]));
                    });
            });
            for_each_row(rows, [&](index_t y) {
                const float loss = transit_loss;
                const index_t height = rows, width = columns;
                const auto h = level.reader(level.heights);
                const auto l = level.reader(level.loose);
                const auto o = level.reader(level.outflow);
                const auto dx = level.reader(drift_x);
                const auto dy = level.reader(drift_y);
                with_flag(loss_mask_on, [&](auto mask_tag) INLINE_CELL {
                    constexpr bool masked = decltype(mask_tag)::value;
                    const auto cell = [&](index_t x, float in) INLINE_CELL {
                        const index_t c = y * width + x;
                        const float keep = kept_fraction(loss, masked ? loss_mask[c] : 1.0f);
                        const Transferred t = transfer(heights_cells[c], loose_cells[c], next_loose_cells[c], in,
                                                       keep, window_transfer_rate);
                        next_heights_cells[c] = t.height;
                        next_loose_cells[c] = t.loose;
                    };
                    for_each_in_row(
                        y, height, width,
                        [&](index_t x) INLINE_CELL {
                            cell(x, window_inflow(h, l, o, dx, dy, y, x, height, width));
                        },
                        [&](index_t x) INLINE_CELL { cell(x, interior_window_inflow(h, l, o, dx, dy, y, x)); });
                });
            });
        }
        std::swap(level.heights, level.next_heights);
        std::swap(level.loose, level.next_loose);
    }
}

// The whole operation on host grids of p.width x p.height cells; null masks are absent.
inline void thermal_simulation(float* heights, float* loose, float* weathered, const float* weathering_mask,
                               const float* loss_mask, const Parameters& p) {
    const index_t rows = p.height, columns = p.width;
    const std::size_t n = static_cast<std::size_t>(rows * columns);
    Level base;
    base.rows = rows;
    base.columns = columns;
    base.finest = true;
    base.heights.assign(heights, heights + n);
    base.loose.assign(n, 0.0f);
    base.weathered.assign(n, 0.0f);
    base.next_heights.resize(n);
    base.next_loose.resize(n);
    base.outflow.resize(n);
    base.detail.resize(n);
    base.weathering_mask = weathering_mask ? std::vector<float>(weathering_mask, weathering_mask + n)
                                           : std::vector<float>(1, 0.0f);
    base.loss_mask = loss_mask ? std::vector<float>(loss_mask, loss_mask + n) : std::vector<float>(1, 0.0f);

    const Schedule schedule = Schedule::from(p);
    const std::vector<LevelPlan> plan = plan_pyramid(schedule, rows, columns);
    std::vector<std::unique_ptr<Level>> coarser;
    for (std::size_t i = 1; i < plan.size(); ++i)
        coarser.push_back(coarser_level(coarser.empty() ? base : *coarser.back(), p));
    for (std::size_t i = plan.size() - 1; i > 0; --i) {
        simulate(*coarser.back(), schedule.iterations(plan[i].index), plan[i].index, p);
        rebuild_finer(*coarser.back(), i == 1 ? base : *coarser[coarser.size() - 2], p);
        coarser.pop_back();
    }
    simulate(base, schedule.iterations(plan[0].index), plan[0].index, p);
    std::copy(base.heights.begin(), base.heights.end(), heights);
    std::copy(base.loose.begin(), base.loose.end(), loose);
    std::copy(base.weathered.begin(), base.weathered.end(), weathered);
}

}  // namespace thermal::reference
