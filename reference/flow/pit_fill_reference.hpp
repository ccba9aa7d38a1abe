// Pit filling as plain OpenMP loops over host grids, on the same per-cell arithmetic, level plan
// and resampling as the kernels: the yardstick the kernels are checked and measured against. Not
// part of the library; tests and benchmarks include it.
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

// The grids of the pyramid levels, which a caller that fills many grids (a benchmark) keeps
// across calls, as the runtime keeps the freed blocks of the kernels' buffers for the next call.
// Grids are handed out uninitialised, as the runtime's buffers are: the loops that write them
// first touch their pages on the team's threads, and a kept grid is not cleared again.
class Workspace {
public:
    // The grid of `slot`, of at least `cells` floats, its values as the last user left them.
    float* grid(std::size_t slot, std::size_t cells) {
        if (slot >= grids_.size()) grids_.resize(slot + 1);
        Grid& g = grids_[slot];
        if (g.cells < cells) {
            g.values.reset();
            g.values.reset(new float[cells]);
            g.cells = cells;
        }
        return g.values.get();
    }

private:
    struct Grid {
        std::unique_ptr<float[]> values;
        std::size_t cells = 0;
    };
    std::vector<Grid> grids_;
};

// One level: the base's heights are the caller's grid, every other grid is the workspace's.
struct Level {
    int rows = 0;
    int cols = 0;
    int position = 0;          // 0 for the base, counting towards the coarsest
    float* heights = nullptr;
    float* detail = nullptr;   // heights minus the doubled next coarser level; null until that level is made
    float* mask = nullptr;     // 1.0 where a pass has set the cell; null on the base, which is never filled

    std::size_t cells() const { return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols); }
};

// The workspace's grids: one scratch grid that the passes of every level share (the largest
// filled level is the first coarser one), then heights, detail and mask of each position.
inline constexpr std::size_t scratch_slot = 0;
inline std::size_t heights_slot(int position) { return 1 + 3 * static_cast<std::size_t>(position); }
inline std::size_t detail_slot(int position) { return 2 + 3 * static_cast<std::size_t>(position); }
inline std::size_t mask_slot(int position) { return 3 + 3 * static_cast<std::size_t>(position); }

// One pass of the fill kernel and the copy: the cells a pass sets get a 1.0 in `mask`. Rows
// run as the kernel runs them on the host processor: the ring cells apart, the interior as
// one loop without tests. `scratch` holds at least the level's cells.
inline void fill_pass(Level& level, float* scratch) {
    const index_t rows = level.rows, cols = level.cols;
    const float* in = level.heights;
    float* out = scratch;
    float* mask = level.mask;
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
    float* heights = level.heights;
#pragma omp parallel for schedule(static) if (worth_a_team(rows * cols))
    for (index_t c = 0; c < rows * cols; ++c) heights[c] = scratch[c];
}

// The next coarser level of `fine` in the workspace's grids (halved heights, cleared mask);
// writes fine's detail.
inline std::unique_ptr<Level> coarser_level(Level& fine, Workspace& workspace) {
    auto level = std::make_unique<Level>();
    level->rows = fine.rows / 2;
    level->cols = fine.cols / 2;
    level->position = fine.position + 1;
    level->heights = workspace.grid(heights_slot(level->position), level->cells());
    level->mask = workspace.grid(mask_slot(level->position), level->cells());
    fine.detail = workspace.grid(detail_slot(fine.position), fine.cells());
    const int cr = level->rows, cc = level->cols;
    const float* fine_heights = fine.heights;
    float* coarse = level->heights;
    float* mask = level->mask;
#pragma omp parallel for schedule(static) if (worth_a_team(index_t{cr} * cc))
    for (int y = 0; y < cr; ++y)
        for (int x = 0; x < cc; ++x) {
            const index_t c = static_cast<index_t>(y) * cc + x;
            coarse[c] = resampling::downsample_magic_value(fine_heights, fine.rows, fine.cols, y, x);
            mask[c] = 0.0f;
        }
    float* detail = fine.detail;
#pragma omp parallel for schedule(static) if (worth_a_team(index_t{fine.rows} * fine.cols))
    for (int y = 0; y < fine.rows; ++y)
        for (int x = 0; x < fine.cols; ++x) {
            const index_t c = static_cast<index_t>(y) * fine.cols + x;
            detail[c] = resampling::laplacian_detail_value(fine_heights[c],
                                                           resampling::upsample_magic_sum(coarse, cr, cc, y, x));
        }
    return level;
}

// Rewrites every height of `fine` from `coarse` and fine's detail.
template <bool OneApi = deliverable::oneapi>
void rebuild_finer(const Level& coarse, Level& fine) {
    const float* coarse_heights = coarse.heights;
    const float* coarse_mask = coarse.mask;
    const float* detail = fine.detail;
    float* heights = fine.heights;
#pragma omp parallel for schedule(static) if (worth_a_team(index_t{fine.rows} * fine.cols))
    for (int y = 0; y < fine.rows; ++y)
        for (int x = 0; x < fine.cols; ++x) {
            const index_t c = static_cast<index_t>(y) * fine.cols + x;
            heights[c] = rebuilt_height<OneApi>(
                resampling::upsample_magic_sum(coarse_heights, coarse.rows, coarse.cols, y, x),
                resampling::upsample_magic_sum(coarse_mask, coarse.rows, coarse.cols, y, x), detail[c]);
        }
}

// Fills the pits of `heights` (rows x cols) in place, its pyramid in the grids of `workspace`;
// `width` sets the depth. OneApi: in the arithmetic of Orvo.oneAPI.
template <bool OneApi = deliverable::oneapi>
void fill_pits_in(Workspace& workspace, float* heights, int rows, int cols, std::int32_t width) {
    Level base;
    base.rows = rows;
    base.cols = cols;
    base.heights = heights;
    resampling::Pyramid<Level> pyramid(base, pyramid_depth(rows, cols, width),
                                       [&](Level& finer, int) { return coarser_level(finer, workspace); });
    float* scratch = pyramid.levels() > 1 ? workspace.grid(scratch_slot, pyramid.level(1).cells()) : nullptr;
    pyramid.collapse(
        [&](Level& level, int position) {
            if (position == 0) return;
            for (int pass = 0; pass < passes_per_level; ++pass) fill_pass(level, scratch);
        },
        [](Level& coarse, Level& finer) { rebuild_finer<OneApi>(coarse, finer); });
}

// The same with a workspace of its own (fresh grids on every call).
template <bool OneApi = deliverable::oneapi>
void fill_pits(std::vector<float>& heights, int rows, int cols, std::int32_t width) {
    Workspace workspace;
    fill_pits_in<OneApi>(workspace, heights.data(), rows, cols, width);
}

}  // namespace pit_filling::reference
