// Pit filling as plain OpenMP loops over std::vector grids, on the same per-cell arithmetic,
// level plan and resampling as the kernels: the yardstick the kernels are checked and measured
// against. Not part of the library; tests and benchmarks include it.
#pragma once

#include "flow/pit_fill_cell.hpp"
#include "flow/pit_plan.hpp"
#include "resampling/magic_arithmetic.hpp"
#include "resampling/pyramid.hpp"
#include "runtime/stencil_launcher.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pit_filling::reference {

// Small grids run on the calling thread, as the runtime runs small kernels: grid kernels (the
// stencil launcher's rows included) from 16384 cells.
inline bool worth_a_team(index_t cells) { return cells >= 16384; }

struct Level {
    int rows = 0;
    int cols = 0;
    std::vector<float> heights, detail, mask;

    std::size_t cells() const { return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols); }
};

// One pass of the fill kernel and the copy: the cells a pass sets get a 1.0 in `mask`. Rows
// run as the kernel runs them on the host processor: the ring cells apart, the interior as
// one loop without tests.
inline void fill_pass(Level& level, std::vector<float>& scratch) {
    const index_t rows = level.rows, cols = level.cols;
    const float* in = level.heights.data();
    float* out = scratch.data();
    float* mask = level.mask.data();
    const stencil::Cells h{in, cols};
    const auto cell = [=](index_t y, index_t x, const LowestTwo& t) ORVO_STENCIL_INLINE {
        const index_t c = y * cols + x;
        const float m = fill_level(t);
        out[c] = filled_height(in[c], m);
        mask[c] = mask_after(in[c], m, mask[c]);
    };
    const auto interior = [=](index_t y, index_t x) ORVO_STENCIL_INLINE { cell(y, x, lowest_two_interior(h, y, x)); };
    const auto border = [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
        cell(y, x, lowest_two_neighbours(h, y, x, rows, cols));
    };
#pragma omp parallel for schedule(static) if (worth_a_team(rows * cols))
    for (index_t y = 0; y < rows; ++y) stencil::run_row(y, rows, cols, interior, border);
#pragma omp parallel for schedule(static) if (worth_a_team(rows * cols))
    for (index_t c = 0; c < rows * cols; ++c) level.heights[c] = scratch[c];
}

// The next coarser level of `fine` (halved heights, cleared mask); writes fine's detail.
inline std::unique_ptr<Level> coarser_level(Level& fine) {
    auto level = std::make_unique<Level>();
    level->rows = fine.rows / 2;
    level->cols = fine.cols / 2;
    level->heights.resize(level->cells());
    level->detail.resize(level->cells());
    level->mask.assign(level->cells(), 0.0f);
    const int cr = level->rows, cc = level->cols;
#pragma omp parallel for schedule(static) if (worth_a_team(index_t{cr} * cc))
    for (int y = 0; y < cr; ++y)
        for (int x = 0; x < cc; ++x)
            level->heights[static_cast<index_t>(y) * cc + x] =
                resampling::downsample_magic_value(fine.heights.data(), fine.rows, fine.cols, y, x);
    const float* coarse = level->heights.data();
#pragma omp parallel for schedule(static) if (worth_a_team(index_t{fine.rows} * fine.cols))
    for (int y = 0; y < fine.rows; ++y)
        for (int x = 0; x < fine.cols; ++x) {
            const index_t c = static_cast<index_t>(y) * fine.cols + x;
            fine.detail[c] = resampling::laplacian_detail_value(
                fine.heights[c], resampling::upsample_magic_sum(coarse, cr, cc, y, x));
        }
    return level;
}

// Rewrites every height of `fine` from `coarse` and fine's detail.
template <bool OneApi = deliverable::oneapi>
void rebuild_finer(const Level& coarse, Level& fine) {
#pragma omp parallel for schedule(static) if (worth_a_team(index_t{fine.rows} * fine.cols))
    for (int y = 0; y < fine.rows; ++y)
        for (int x = 0; x < fine.cols; ++x) {
            const index_t c = static_cast<index_t>(y) * fine.cols + x;
            fine.heights[c] = rebuilt_height<OneApi>(
                resampling::upsample_magic_sum(coarse.heights.data(), coarse.rows, coarse.cols, y, x),
                resampling::upsample_magic_sum(coarse.mask.data(), coarse.rows, coarse.cols, y, x), fine.detail[c]);
        }
}

// Fills the pits of `heights` (rows x cols) in place; `width` sets the depth. OneApi: in the
// arithmetic of Orvo.oneAPI.
template <bool OneApi = deliverable::oneapi>
void fill_pits(std::vector<float>& heights, int rows, int cols, std::int32_t width) {
    Level base;
    base.rows = rows;
    base.cols = cols;
    base.heights = std::move(heights);
    base.detail.resize(base.cells());
    resampling::Pyramid<Level> pyramid(base, pyramid_depth(rows, cols, width),
                                       [](Level& finer, int) { return coarser_level(finer); });
    pyramid.collapse(
        [](Level& level, int position) {
            if (position == 0) return;
            std::vector<float> scratch(level.cells());
            for (int pass = 0; pass < passes_per_level; ++pass) fill_pass(level, scratch);
        },
        [](Level& coarse, Level& finer) { rebuild_finer<OneApi>(coarse, finer); });
    heights = std::move(base.heights);
}

}  // namespace pit_filling::reference
