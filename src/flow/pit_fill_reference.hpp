// Pit filling as plain OpenMP loops over std::vector grids, on the same per-cell arithmetic,
// level plan and resampling as the kernels: the yardstick the kernels are checked and measured
// against. Not part of the library; tests and benchmarks include it.
#pragma once

#include "flow/pit_fill_cell.hpp"
#include "flow/pit_plan.hpp"
#include "resampling/magic_arithmetic.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pit_filling::reference {

using index_t = std::int64_t;

// Small grids run on the calling thread, as the runtime runs small kernels.
inline bool worth_a_team(index_t cells) { return cells >= 16384; }

struct Level {
    int rows = 0;
    int cols = 0;
    std::vector<float> heights, detail, mask;

    std::size_t cells() const { return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols); }
};

// One pass of the fill kernel and the copy: the cells a pass sets get a 1.0 in `mask`.
inline void fill_pass(Level& level, std::vector<float>& scratch) {
    const int rows = level.rows, cols = level.cols;
    const float* in = level.heights.data();
    float* out = scratch.data();
    float* mask = level.mask.data();
    const auto grid = [in, cols](int r, int c) { return in[static_cast<index_t>(r) * cols + c]; };
#pragma omp parallel for schedule(static) if (worth_a_team(index_t{rows} * cols))
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const index_t c = static_cast<index_t>(y) * cols + x;
            const LowestTwo t = y > 0 && y < rows - 1 && x > 0 && x < cols - 1
                                    ? lowest_two_interior(grid, y, x)
                                    : lowest_two_neighbours(grid, y, x, rows, cols);
            const FilledCell cell = fill_cell(in[c], t);
            out[c] = cell.height;
            if (cell.marked) mask[c] = 1.0f;
        }
#pragma omp parallel for schedule(static) if (worth_a_team(index_t{rows} * cols))
    for (index_t c = 0; c < index_t{rows} * cols; ++c) level.heights[c] = scratch[c];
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
inline void rebuild_finer(const Level& coarse, Level& fine) {
#pragma omp parallel for schedule(static) if (worth_a_team(index_t{fine.rows} * fine.cols))
    for (int y = 0; y < fine.rows; ++y)
        for (int x = 0; x < fine.cols; ++x) {
            const index_t c = static_cast<index_t>(y) * fine.cols + x;
            fine.heights[c] = rebuilt_height(
                resampling::upsample_magic_sum(coarse.heights.data(), coarse.rows, coarse.cols, y, x),
                resampling::upsample_magic_sum(coarse.mask.data(), coarse.rows, coarse.cols, y, x), fine.detail[c]);
        }
}

// Fills the pits of `heights` (rows x cols) in place; `width` sets the depth.
inline void fill_pits(std::vector<float>& heights, int rows, int cols, std::int32_t width) {
    const std::size_t depth =
        level_ranges(sycl::range<2>(static_cast<std::size_t>(rows), static_cast<std::size_t>(cols)), width).size();
    if (depth < 2) return;
    Level base;
    base.rows = rows;
    base.cols = cols;
    base.heights = std::move(heights);
    base.detail.resize(base.cells());
    std::vector<std::unique_ptr<Level>> levels;
    while (levels.size() + 1 < depth) levels.push_back(coarser_level(levels.empty() ? base : *levels.back()));
    for (std::size_t i = levels.size(); i-- > 0;) {
        std::vector<float> scratch(levels[i]->cells());
        for (int pass = 0; pass < passes_per_level; ++pass) fill_pass(*levels[i], scratch);
        rebuild_finer(*levels[i], i == 0 ? base : *levels[i - 1]);
        levels.pop_back();
    }
    heights = std::move(base.heights);
}

}  // namespace pit_filling::reference
