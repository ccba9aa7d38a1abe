// Thermal weathering as plain host loops over std::vector grids, on the same per-cell
// arithmetic, schedule and resampling as the device kernels: the yardstick the kernels are
// checked and measured against. The iteration loops have the shape in which the host processor
// runs the kernels (rows, their interiors vectorised), so that a comparison of the two measures
// the runtime, not the loops. Not part of the library; tests and benchmarks include it.
#pragma once

#include "resampling/magic_arithmetic.hpp"
#include "resampling/pyramid.hpp"
#include "runtime/stencil_launcher.hpp"
#include "thermal/thermal_cell.hpp"
#include "thermal/thermal_iteration_cells.hpp"
#include "thermal/thermal_parameters.hpp"
#include "thermal/thermal_schedule.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include <omp.h>

namespace thermal::reference {

// Small grids run on the calling thread: a team costs more than it saves there, and a team of one
// thread only costs.
inline bool worth_a_team(index_t cells) { return cells >= 16384 && omp_get_max_threads() > 1; }

// Runs row(y) for every y in [0, rows): over a team in contiguous stretches when `parallel`, else
// on the calling thread without opening a parallel region (a team of one still costs its start).
template <class Row>
inline void for_rows(index_t rows, bool parallel, const Row& row) {
    if (!parallel) {
        for (index_t y = 0; y < rows; ++y) row(y);
        return;
    }
#pragma omp parallel for schedule(static)
    for (index_t y = 0; y < rows; ++y) row(y);
}

// Allocates grid cells without setting them, as the kernels' buffers are created without initial
// contents: each grid is filled by the loop that first writes it. A large grid begins at one of
// sixteen offsets into a page, in turn, as the runtime places its large blocks: grids walked side
// by side then neither crowd the same cache sets nor alias modulo 4 KiB.
template <class T>
struct grid_allocator {
    using value_type = T;
    static constexpr std::size_t page = 4096;
    static constexpr std::size_t large = std::size_t{1} << 20;

    grid_allocator() = default;
    template <class U>
    grid_allocator(const grid_allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > (static_cast<std::size_t>(-1) - 2 * page) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < large) return static_cast<T*>(::operator new(bytes));
        static std::atomic<std::size_t> turn{0};
        const std::size_t colour = 64 + turn.fetch_add(1, std::memory_order_relaxed) % 16 * 256;
        char* const base = static_cast<char*>(::operator new(bytes + 2 * page));
        // The cells begin at `colour` into a page, with room for the block's start just before them.
        std::size_t offset = (colour + page - reinterpret_cast<std::uintptr_t>(base) % page) % page;
        if (offset < sizeof base) offset += page;
        char* const cells = base + offset;
        std::memcpy(cells - sizeof base, &base, sizeof base);
        return reinterpret_cast<T*>(cells);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < large) {
            ::operator delete(p);
            return;
        }
        char* base = nullptr;
        std::memcpy(&base, reinterpret_cast<char*>(p) - sizeof base, sizeof base);
        ::operator delete(base);
    }

    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const grid_allocator&, const grid_allocator&) noexcept { return true; }
};
using Grid = std::vector<float, grid_allocator<float>>;

// A grid of n zeros, cleared on a team as the kernels clear their grids.
inline Grid zeros(std::size_t n) {
    Grid g(n);
    float* cells = g.data();
    for_rows(static_cast<index_t>(n), worth_a_team(static_cast<index_t>(n)),
             [=](index_t i) ORVO_STENCIL_INLINE { cells[i] = 0.0f; });
    return g;
}

struct Level {
    index_t rows = 0;
    index_t columns = 0;
    Grid heights, loose, weathered, next_heights, next_loose, outflow, detail;
    // One cell when absent or not in use, as the one-cell buffer marker.
    Grid weathering_mask, loss_mask;
    bool finest = false;

    std::size_t cells() const { return static_cast<std::size_t>(rows * columns); }
    auto reader(const Grid& g) const {
        return [p = g.data(), c = columns](index_t y, index_t x) { return p[y * c + x]; };
    }
};

inline Grid halve(const Grid& src, index_t rows, index_t columns) {
    const index_t r = rows / 2, c = columns / 2;
    Grid dst(static_cast<std::size_t>(r * c));
    for_rows(r, worth_a_team(r * c), [&](index_t y) {
        for (index_t x = 0; x < c; ++x)
            dst[y * c + x] = resampling::downsample_magic_value(src.data(), static_cast<int>(rows),
                                                                static_cast<int>(columns), static_cast<int>(y),
                                                                static_cast<int>(x));
    });
    return dst;
}

inline std::unique_ptr<Level> coarser_level(Level& fine, const Parameters& p) {
    auto level = std::make_unique<Level>();
    level->rows = fine.rows / 2;
    level->columns = fine.columns / 2;
    level->heights = halve(fine.heights, fine.rows, fine.columns);
    const auto halve_mask = [&](const Grid& mask, std::uint8_t flag) {
        return flag != 0 && mask.size() != 1 ? halve(mask, fine.rows, fine.columns) : mask;
    };
    level->weathering_mask = halve_mask(fine.weathering_mask, p.use_weathering_mask);
    level->loss_mask = halve_mask(fine.loss_mask, p.use_loss_mask);
    const std::size_t n = level->cells();
    level->loose = zeros(n);
    level->weathered = zeros(n);
    level->next_heights.resize(n);
    level->next_loose.resize(n);
    level->outflow.resize(n);
    level->detail.resize(n);
    const int cr = static_cast<int>(level->rows), cc = static_cast<int>(level->columns);
    const float* coarse = level->heights.data();
    for_rows(fine.rows, worth_a_team(fine.rows * fine.columns), [&](index_t y) {
        for (index_t x = 0; x < fine.columns; ++x)
            fine.detail[y * fine.columns + x] = resampling::laplacian_detail_value(
                fine.heights[y * fine.columns + x],
                resampling::upsample_magic_sum(coarse, cr, cc, static_cast<int>(y), static_cast<int>(x)));
    });
    return level;
}

inline void rebuild_finer(const Level& coarse, Level& fine, const Parameters& p) {
    const float unit =
        p.world_size / (static_cast<float>(static_cast<std::int32_t>(coarse.columns)) * p.height_scale);
    const bool loss = p.use_loss_mask != 0 && fine.loss_mask.size() != 1;
    const int cr = static_cast<int>(coarse.rows), cc = static_cast<int>(coarse.columns);
    for_rows(fine.rows, worth_a_team(fine.rows * fine.columns), [&](index_t y) {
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
    });
}

// Runs a stencil's cell functions (stencil::CellFunctions) over a level as the stencil launcher
// does on the host processor: one row at a time, each row with its own copies of the functions,
// the interior stretch a loop without border tests; the rows on the calling thread below 16384
// cells, else spread over a team in contiguous stretches.
template <class Functions>
inline void for_each_cell(index_t rows, index_t columns, const Functions& functions) {
    for_rows(rows, worth_a_team(rows * columns), [&](index_t y) ORVO_STENCIL_INLINE {
        const Functions cells = functions;
        stencil::run_row(y, rows, columns, cells.interior, cells.border);
    });
}

// Calls f(std::true_type) when `on`, else f(std::false_type): a mask switch decided once for the
// whole grid, not per cell.
template <class F>
inline void with_switch(bool on, const F& f) {
    if (on)
        f(std::true_type{});
    else
        f(std::false_type{});
}

// n iterations on one level, as the device loop runs them, with the kernels' cell functions in
// the shape the host processor runs them.
inline void simulate(Level& level, float n, int level_index, const Parameters& p) {
    const index_t rows = level.rows, columns = level.columns;
    const bool weathering_mask_on = p.use_weathering_mask != 0 && level.weathering_mask.size() != 1;
    const bool loss_mask_on = p.use_loss_mask != 0 && level.loss_mask.size() != 1;
    Weathering w = level_weathering(p, static_cast<int>(columns));
    float talus_drop = w.talus * w.scale;
    const float transit_loss = p.transit_loss;
    // Scratch grids without initial contents, as the kernels' scratch buffers: every cell is
    // written before it is read.
    Grid slope_grid(level.cells()), drift_x_grid(level.cells()), drift_y_grid(level.cells());
    const IterationPlan plan = IterationPlan::of(n, level_index, level.finest);
    const int count = iteration_count(n);

    for (int i = 0; i < count; ++i) {
        const bool window = plan.window(i);
        if (plan.settled(i)) {
            w.talus = 0.0f;
            talus_drop = 0.0f;
        }
        const float* heights = level.heights.data();
        const float* weathering_mask = level.weathering_mask.data();
        const float* loss_mask = level.loss_mask.data();
        float* loose = level.loose.data();
        float* weathered = level.weathered.data();
        float* next_loose = level.next_loose.data();
        float* next_heights = level.next_heights.data();
        float* out = level.outflow.data();
        float* slope = slope_grid.data();
        float* drift_x = drift_x_grid.data();
        float* drift_y = drift_y_grid.data();
        if (!window) {
            with_switch(weathering_mask_on, [&](auto masked) {
                for_each_cell(rows, columns,
                              weathering_cells<decltype(masked)::value>(w, rows, columns, heights, loose, weathered,
                                                                        slope, weathering_mask));
            });
            for_each_cell(rows, columns,
                          outflow_cells(talus_drop, rows, columns, heights, loose, slope, out, next_loose));
            with_switch(loss_mask_on, [&](auto masked) {
                for_each_cell(rows, columns,
                              transfer_cells<decltype(masked)::value>(talus_drop, transit_loss, rows, columns, heights,
                                                                      loose, slope, out, loss_mask, next_loose,
                                                                      next_heights));
            });
        } else {
            with_switch(weathering_mask_on, [&](auto masked) {
                for_each_cell(rows, columns,
                              window_weathering_cells<decltype(masked)::value>(w, rows, columns, heights, loose,
                                                                               weathered, drift_x, drift_y,
                                                                               weathering_mask));
            });
            for_each_cell(rows, columns,
                          window_outflow_cells(rows, columns, heights, loose, drift_x, drift_y, out, next_loose));
            with_switch(loss_mask_on, [&](auto masked) {
                for_each_cell(rows, columns,
                              window_transfer_cells<decltype(masked)::value>(transit_loss, rows, columns, heights,
                                                                             loose, out, drift_x, drift_y, loss_mask,
                                                                             next_loose, next_heights));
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
    base.loose = zeros(n);
    base.weathered = zeros(n);
    base.next_heights.resize(n);
    base.next_loose.resize(n);
    base.outflow.resize(n);
    base.detail.resize(n);
    base.weathering_mask = weathering_mask ? Grid(weathering_mask, weathering_mask + n) : Grid(1, 0.0f);
    base.loss_mask = loss_mask ? Grid(loss_mask, loss_mask + n) : Grid(1, 0.0f);

    const Schedule schedule = Schedule::from(p);
    const std::vector<LevelPlan> plan = plan_pyramid(schedule, rows, columns);
    resampling::Pyramid<Level> pyramid(base, static_cast<int>(plan.size()),
                                       [&](Level& finer, int) { return coarser_level(finer, p); });
    pyramid.collapse(
        [&](Level& level, int position) {
            simulate(level, schedule.iterations(plan[position].index), plan[position].index, p);
        },
        [&](const Level& coarse, Level& finer) { rebuild_finer(coarse, finer, p); });
    std::copy(base.heights.begin(), base.heights.end(), heights);
    std::copy(base.loose.begin(), base.loose.end(), loose);
    std::copy(base.weathered.begin(), base.weathered.end(), weathered);
}

}  // namespace thermal::reference
