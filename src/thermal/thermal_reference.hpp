// Thermal weathering as plain host loops over std::vector grids, on the same per-cell
// arithmetic, schedule and resampling as the device kernels: the yardstick the kernels are
// checked and measured against. Not part of the library; tests and benchmarks include it.
#pragma once

#include "resampling/magic_arithmetic.hpp"
#include "resampling/pyramid.hpp"
#include "thermal/thermal_cell.hpp"
#include "thermal/thermal_parameters.hpp"
#include "thermal/thermal_schedule.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace thermal::reference {

// Small grids run on the calling thread: a team costs more than it saves there.
inline bool worth_a_team(index_t cells) { return cells >= 16384; }

// Host mirror of a pyramid level, with every grid stored row-major at index y × columns + x.
// `finest` is set only on the base level and is passed on to the iteration plan.
struct Level {
    index_t rows = 0;
    index_t columns = 0;
    std::vector<float> heights, loose, weathered, next_heights, next_loose, outflow, detail;
    // One cell when absent or not in use, as the one-cell buffer marker.
    std::vector<float> weathering_mask, loss_mask;
    bool finest = false;

    std::size_t cells() const { return static_cast<std::size_t>(rows * columns); }
    // The lambda captures the raw data pointer. After a `std::swap` of vectors that pointer refers
    // to the other grid, so readers must be made again after each swap.
    auto reader(const std::vector<float>& g) const {
        return [p = g.data(), c = columns](index_t y, index_t x) { return p[y * c + x]; };
    }
};

// Output sizes are floor halves, so 5 × 7 becomes 2 × 3. Each output cell is computed from the
// full-size source.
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

// Host twin of `create_subsequent_level`. It returns the coarse level and, as a side effect,
// writes `fine.detail`.
inline std::unique_ptr<Level> coarser_level(Level& fine, const Parameters& p) {
    auto level = std::make_unique<Level>();
    level->rows = fine.rows / 2;
    level->columns = fine.columns / 2;
    level->heights = halve(fine.heights, fine.rows, fine.columns);
    // A mask is halved only when its flag is set and it is not the one-cell marker. Otherwise it
    // is copied as it is, so the marker carries down to every level.
    const auto halve_mask = [&](const std::vector<float>& mask, std::uint8_t flag) {
        return flag != 0 && mask.size() != 1 ? halve(mask, fine.rows, fine.columns) : mask;
    };
    level->weathering_mask = halve_mask(fine.weathering_mask, p.use_weathering_mask);
    level->loss_mask = halve_mask(fine.loss_mask, p.use_loss_mask);
    // The new level starts with zero loose and weathered. The scratch grids are only sized,
    // because simulate writes them before it reads them.
    const std::size_t n = level->cells();
    level->loose.assign(n, 0.0f);
    level->weathered.assign(n, 0.0f);
    level->next_heights.resize(n);
    level->next_loose.resize(n);
    level->outflow.resize(n);
    level->detail.resize(n);
    const int cr = static_cast<int>(level->rows), cc = static_cast<int>(level->columns);
    const float* coarse = level->heights.data();
    // The loop runs over fine cells, so the decision to use a team rests on the fine count rather
    // than the coarse one.
    const bool parallel = worth_a_team(fine.rows * fine.columns);
#pragma omp parallel for schedule(static) if (parallel)
    for (index_t y = 0; y < fine.rows; ++y)
        for (index_t x = 0; x < fine.columns; ++x)
            fine.detail[y * fine.columns + x] = resampling::laplacian_detail_value(
                fine.heights[y * fine.columns + x],
                resampling::upsample_magic_sum(coarse, cr, cc, static_cast<int>(y), static_cast<int>(x)));
    return level;
}

// Host twin of `reconstruct_previous_level`. `fine.detail` must already hold what `coarser_level`
// wrote for this pair.
inline void rebuild_finer(const Level& coarse, Level& fine, const Parameters& p) {
    // Uses the coarse column count, as the device version does.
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
            // As on the device, weathered takes the plain upsampled value and is not passed
            // through `rebuild`.
            fine.weathered[cell] = w;
        }
    }
}

// n iterations on one level, as the device loop runs them.
inline void simulate(Level& level, float n, int level_index, const Parameters& p) {
    const index_t rows = level.rows, columns = level.columns;
    // Each mask applies only when its flag is set and it is full size. The one-cell marker counts
    // as off.
    const bool weathering_mask_on = p.use_weathering_mask != 0 && level.weathering_mask.size() != 1;
    const bool loss_mask_on = p.use_loss_mask != 0 && level.loss_mask.size() != 1;
    Weathering w = level_weathering(p, static_cast<int>(columns));
    // Recomputed whenever `w.talus` changes. It is zeroed together with `w.talus` below so the two
    // stay consistent.
    float talus_drop = w.talus * w.scale;
    std::vector<float> slope(level.cells()), drift_x(level.cells()), drift_y(level.cells());
    // The plan decides which iterations use the drift window and from which iteration onward the
    // talus is settled.
    const IterationPlan plan = IterationPlan::of(n, level_index, level.finest);
    const int count = iteration_count(n);
    const bool parallel = worth_a_team(rows * columns);

    for (int i = 0; i < count; ++i) {
        const bool window = plan.window(i);
        // Nothing restores the talus afterwards, so from the first settled iteration onward it
        // stays zero for the rest of this level.
        if (plan.settled(i)) {
            w.talus = 0.0f;
            talus_drop = 0.0f;
        }
        // These are rebuilt on every pass because the swap at the end of the loop moves the grid
        // data behind any pointer captured earlier.
        const auto heights = level.reader(level.heights);
        const auto loose = level.reader(level.loose);
        const auto out = level.reader(level.outflow);
        float* loose_w = level.loose.data();
        float* weathered_w = level.weathered.data();
        float* next_loose = level.next_loose.data();
        float* next_heights = level.next_heights.data();
        float* outflow_w = level.outflow.data();
        // Each branch runs three separate passes: weathering, outflow, then inflow and transfer.
        // The passes are kept apart because the later ones read neighbouring cells' results from
        // the earlier ones, and with a team those are complete only after the previous loop ends.
        if (!window) {
#pragma omp parallel for schedule(static) if (parallel)
            for (index_t y = 0; y < rows; ++y)
                for (index_t x = 0; x < columns; ++x) {
                    const index_t c = y * columns + x;
                    // Slope and curvature come from the current heights. `next_heights` is only
                    // written in the third pass.
                    const SlopeCurvature sc = slope_and_curvature(read_neighbourhood(heights, y, x, rows, columns));
                    slope[c] = sc.slope;
                    float amount = weathered_amount(w, weathering_factor, sc.slope, sc.curvature, loose_w[c]);
                    if (weathering_mask_on) amount = amount * level.weathering_mask[c];
                    // Both grids are updated in place, so `weathered` keeps a running total across
                    // every iteration and never takes part in the swap.
                    loose_w[c] += amount;
                    weathered_w[c] += amount;
                }
            const auto slope_r = level.reader(slope);
#pragma omp parallel for schedule(static) if (parallel)
            for (index_t y = 0; y < rows; ++y)
                for (index_t x = 0; x < columns; ++x) {
                    const index_t c = y * columns + x;
                    // `next_loose` holds the loose left after shedding only as a temporary value.
                    // The third pass reads it and then overwrites it.
                    const float d = outflow(heights, y, x, rows, columns, slope[c], talus_drop);
                    outflow_w[c] = d;
                    next_loose[c] = shed(loose_w[c], d);
                }
#pragma omp parallel for schedule(static) if (parallel)
            for (index_t y = 0; y < rows; ++y)
                for (index_t x = 0; x < columns; ++x) {
                    const index_t c = y * columns + x;
                    // `loose` reads the same storage as `loose_w`, so inflow sees loose material
                    // after this iteration's weathering.
                    const float in = inflow(heights, slope_r, loose, out, y, x, rows, columns, talus_drop);
                    // With no loss mask the local factor is 1.0, which leaves only `transit_loss`.
                    const float keep = kept_fraction(p.transit_loss, loss_mask_on ? level.loss_mask[c] : 1.0f);
                    const Transferred t =
                        transfer(level.heights[c], loose_w[c], next_loose[c], in, keep, transfer_rate);
                    next_heights[c] = t.height;
                    next_loose[c] = t.loose;
                }
        } else {
#pragma omp parallel for schedule(static) if (parallel)
            for (index_t y = 0; y < rows; ++y)
                for (index_t x = 0; x < columns; ++x) {
                    const index_t c = y * columns + x;
                    const SlopeCurvature sc = slope_and_curvature(read_neighbourhood(heights, y, x, rows, columns));
                    // The drift vector is stored per cell because the outflow and inflow passes of
                    // neighbouring cells read it.
                    const sycl::vec<float, 2> v = drift(w, sc);
                    drift_x[c] = v[0];
                    drift_y[c] = v[1];
                    // Window iterations use their own weathering factor and transfer rate, not the
                    // regular ones.
                    float amount = weathered_amount(w, window_weathering_factor, sc.slope, sc.curvature, loose_w[c]);
                    if (weathering_mask_on) amount = amount * level.weathering_mask[c];
                    loose_w[c] += amount;
                    weathered_w[c] += amount;
                }
#pragma omp parallel for schedule(static) if (parallel)
            for (index_t y = 0; y < rows; ++y)
                for (index_t x = 0; x < columns; ++x) {
                    const index_t c = y * columns + x;
                    const float d = window_outflow(heights, y, x, rows, columns, drift_x[c], drift_y[c]);
                    outflow_w[c] = d;
                    next_loose[c] = shed(loose_w[c], d);
                }
            const auto dx = level.reader(drift_x);
            const auto dy = level.reader(drift_y);
#pragma omp parallel for schedule(static) if (parallel)
            for (index_t y = 0; y < rows; ++y)
                for (index_t x = 0; x < columns; ++x) {
                    const index_t c = y * columns + x;
                    // Inflow reads the neighbours' drift through readers made after the outflow
                    // pass, when both drift grids are complete.
                    const float in = window_inflow(heights, loose, out, dx, dy, y, x, rows, columns);
                    const float keep = kept_fraction(p.transit_loss, loss_mask_on ? level.loss_mask[c] : 1.0f);
                    const Transferred t =
                        transfer(level.heights[c], loose_w[c], next_loose[c], in, keep, window_transfer_rate);
                    next_heights[c] = t.height;
                    next_loose[c] = t.loose;
                }
        }
        // The new grids become current for the next iteration. `outflow` is not swapped and is
        // overwritten on the following pass.
        std::swap(level.heights, level.next_heights);
        std::swap(level.loose, level.next_loose);
    }
}

// The whole operation on host grids of p.width x p.height cells; null masks are absent.
inline void thermal_simulation(float* heights, float* loose, float* weathered, const float* weathering_mask,
                               const float* loss_mask, const Parameters& p) {
    // The base level copies only the heights. Its loose and weathered start at zero whatever the
    // host arrays hold, matching how the device base level clears them.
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
    // A null mask becomes a one-cell grid holding 0.0f. Because of the size checks, that value is
    // never used as a mask.
    base.weathering_mask = weathering_mask ? std::vector<float>(weathering_mask, weathering_mask + n)
                                           : std::vector<float>(1, 0.0f);
    base.loss_mask = loss_mask ? std::vector<float>(loss_mask, loss_mask + n) : std::vector<float>(1, 0.0f);

    // The pyramid depth is the plan's length. Each level runs the iteration count of its plan
    // index and is then rebuilt into the finer level.
    const Schedule schedule = Schedule::from(p);
    const std::vector<LevelPlan> plan = plan_pyramid(schedule, rows, columns);
    resampling::Pyramid<Level> pyramid(base, static_cast<int>(plan.size()),
                                       [&](Level& finer, int) { return coarser_level(finer, p); });
    pyramid.collapse(
        [&](Level& level, int position) {
            simulate(level, schedule.iterations(plan[position].index), plan[position].index, p);
        },
        [&](const Level& coarse, Level& finer) { rebuild_finer(coarse, finer, p); });
    // Results go back into the caller's arrays, each of which must hold width × height floats.
    std::copy(base.heights.begin(), base.heights.end(), heights);
    std::copy(base.loose.begin(), base.loose.end(), loose);
    std::copy(base.weathered.begin(), base.weathered.end(), weathered);
}

}  // namespace thermal::reference
