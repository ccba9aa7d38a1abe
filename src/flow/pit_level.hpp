// One level of the pit-filling pyramid: its heights, the detail they lose to the next coarser
// level, and the mask of the cells pit filling has set. One class serves colour transport and
// flow; `MaskZeroing` says how a new coarser level clears its mask (the result is the same),
// and `Params` is the operation's record, which no operation of the level reads.
#pragma once

#include "flow/pit_fill_cell.hpp"
#include "resampling/magic.hpp"

#include <sycl/sycl.hpp>

#include <memory>

namespace pit_filling {

enum class MaskZeroing {
    kernel,        // a kernel of its own writes 0.0 to every cell
    handler_fill,  // the handler's fill through a write accessor
};

template <class Params, MaskZeroing zeroing>
class LaplacianLevel {
public:
    using grid = sycl::buffer<float, 2>;
    using parameters = Params;

    // The base level over the working grid (a second handle to it); submits nothing. The
    // base is never filled, so its mask is a one-cell placeholder that nothing reads.
    LaplacianLevel(grid& heights_, sycl::queue& queue_)
        : queue(&queue_),
          range(heights_.get_range()),
          finer(nullptr),
          heights(heights_),
          detail(range),
          fill_mask(sycl::range<2>(1, 1)) {}

    // Halves this level's heights into the next coarser level, writes this level's detail
    // against it and returns the new level with a cleared mask. `params` is not read.
    std::unique_ptr<LaplacianLevel> create_subsequent_level(Params& /*params*/) {
        grid coarse = resampling::downsample_magic(heights, *queue);
        resampling::laplacian_detail(detail, heights, coarse, *queue);
        return std::unique_ptr<LaplacianLevel>(new LaplacianLevel(coarse, *queue, this));
    }

    // Called on a coarser level: rewrites every height of `finer` as the doubled heights of
    // this level plus the finer detail, the detail dropped next to marked cells. `params` is
    // not read.
    void reconstruct(const Params& /*params*/) {
        LaplacianLevel& fine = *finer;
        queue->submit([&](sycl::handler& cgh) {
            sycl::accessor coarse_heights(heights, cgh, sycl::read_only);
            sycl::accessor mask(fill_mask, cgh, sycl::read_only);
            sycl::accessor fine_detail(fine.detail, cgh, sycl::read_only);
            sycl::accessor out(fine.heights, cgh, sycl::write_only, sycl::no_init);
            // Coarse cells through plain pointers (fewer than 2^31 cells: the exports refuse more).
            const int coarse_rows = static_cast<int>(range[0]);
            const int coarse_cols = static_cast<int>(range[1]);
            cgh.parallel_for(fine.range, [=](sycl::item<2> item) {
                const int y = static_cast<int>(item[0]);
                const int x = static_cast<int>(item[1]);
                const float* h = stencil::cells_of(coarse_heights);
                const float* m = stencil::cells_of(mask);
                out[item] = rebuilt_height(resampling::upsample_magic_sum(h, coarse_rows, coarse_cols, y, x),
                                           resampling::upsample_magic_sum(m, coarse_rows, coarse_cols, y, x),
                                           fine_detail[item]);
            });
        });
    }

    sycl::queue* queue;     // the simulation object's queue; not owned
    sycl::range<2> range;   // (rows, columns) of heights
    LaplacianLevel* finer;  // the next finer level; null on the base; not owned

    // Members are released in reverse order: fill_mask, detail, heights.
    grid heights;
    grid detail;     // heights minus the doubled next coarser level; written when that level is made
    grid fill_mask;  // 1.0 where a pass has set the cell, else 0.0

private:
    LaplacianLevel(const grid& heights_, sycl::queue& queue_, LaplacianLevel* finer_)
        : queue(&queue_), range(heights_.get_range()), finer(finer_), heights(heights_), detail(range), fill_mask(range) {
        queue->submit([&](sycl::handler& cgh) {
            sycl::accessor mask(fill_mask, cgh, sycl::write_only, sycl::no_init);
            if constexpr (zeroing == MaskZeroing::handler_fill) {
                cgh.fill(mask, 0.0f);
            } else {
                cgh.parallel_for(range, [=](sycl::item<2> item) { mask[item] = 0.0f; });
            }
        });
    }
};

}  // namespace pit_filling
