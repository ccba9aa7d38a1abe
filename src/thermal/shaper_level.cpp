/*
 * Builds and rebuilds the levels of a Laplacian pyramid on device arrays. The base constructor
 * wraps the host grids. Each create_subsequent_level call halves the heights and mask, records the
 * lost detail, and links the new coarser level back to this one as `finer`.
 * reconstruct_previous_level then writes a finer level's heights back from the upsampled coarse
 * level plus its scaled detail, submitted without waiting.
 */
#include "thermal/shaper_level.hpp"

#include "resampling/magic.hpp"
#include "thermal/shaper_cell.hpp"

#include <utility>

namespace thermal_shaper {

LaplacianLevel::LaplacianLevel(usm_ptr<float, 2> heights_, usm_ptr<float, 2> mask_, LaplacianLevel* finer_)
    : queue(&heights_.state->queue),
      extent(heights_.state->range),
      index(0),
      finer(finer_),
      heights(std::move(heights_)),
      detail(heights.state->range, heights.state->queue),
      mask(std::move(mask_)) {}

LaplacianLevel::LaplacianLevel(sycl::queue& queue_, sycl::range<2> range, float* host_heights, float* host_mask)
    : queue(nullptr), extent(), index(0), finer(nullptr) {
    mask = usm_ptr<float, 2>(range, queue_, host_mask, /*copy_back=*/false, /*share_on_cpu=*/true);
    heights = usm_ptr<float, 2>(range, queue_, host_heights, /*copy_back=*/true, /*share_on_cpu=*/true);
    // The queue and extent are taken from the heights array once it exists, so the level uses that
    // array's queue and range.
    queue = &heights.state->queue;
    extent = Extent<2>(heights.state->range);
    detail = usm_ptr<float, 2>(heights.state->range, *queue);
}

std::unique_ptr<LaplacianLevel> LaplacianLevel::create_subsequent_level() {
    usm_ptr<float, 2> coarse_heights = resampling::downsample_magic(heights);
    usm_ptr<float, 2> coarse_mask = resampling::downsample_magic(mask);
    // This runs before coarse_heights is moved into the new level at the next step, while it still
    // holds the halved data.
    resampling::laplacian_detail(detail, heights, coarse_heights);

    auto coarser = std::make_unique<LaplacianLevel>(std::move(coarse_heights), std::move(coarse_mask), this);
    // Each call raises the index of this level and every finer one. After two calls the base level
    // is 2, the middle level 1, and the newest level 0.
    for (LaplacianLevel* level = this; level != nullptr; level = level->finer) ++level->index;
    return coarser;
}

void LaplacianLevel::reconstruct_previous_level(Parameters const& parameters) {
    float* out = finer->heights.state->data;
    const float* finer_detail = finer->detail.state->data;
    const float* coarse = heights.state->data;
    const int cols = finer->extent.width();
    const int coarse_rows = extent.height();
    const int coarse_cols = extent.width();
    const float detail_scale = parameters.detail_scale;
    // The kernel captures only pointers and scalars by value. Each work item writes one finer cell
    // at y * cols + x.
    queue->parallel_for(finer->extent.range(), [=](sycl::item<2> item) {
        const int y = static_cast<int>(item[0]);
        const int x = static_cast<int>(item[1]);
        const int cell = y * cols + x;
        const float sum = resampling::upsample_magic_sum(coarse, coarse_rows, coarse_cols, y, x);
        out[cell] = rebuild_cell(sum, finer_detail[cell], detail_scale);
    });
}

}  // namespace thermal_shaper
