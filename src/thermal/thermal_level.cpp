/*
 * Builds and unwinds one level of a Laplacian pyramid of device buffers for thermal weathering.
 * Halving a level produces a coarser level that points back through `finer`, and the finer level
 * keeps its detail against the coarse heights. After the coarse level has been simulated,
 * `reconstruct_previous_level` rewrites the finer level's heights, loose and weathered from the
 * coarse grids and that stored detail. Both constructors zero loose and weathered with a device
 * kernel before any other work on the level.
 */
#include "thermal/thermal_level.hpp"

#include "resampling/magic.hpp"
#include "thermal/thermal_cell.hpp"

#include <cstdint>

namespace thermal {

// `range` is declared before `heights`, so it reads `heights_` before that buffer is moved from.
// The scratch grids then rely on `range` already being set, so reordering the members would break
// both.
LaplacianLevel::LaplacianLevel(grid&& heights_, grid&& loose_, grid&& weathered_, grid&& weathering_mask_,
                               grid&& loss_mask_, sycl::queue& q)
    : queue(&q),
      range(heights_.get_range()),
      finer(nullptr),
      heights(std::move(heights_)),
      loose(std::move(loose_)),
      weathered(std::move(weathered_)),
      next_heights(range),
      next_loose(range),
      outflow(range),
      detail(range),
      weathering_mask(std::move(weathering_mask_)),
      loss_mask(std::move(loss_mask_)) {
    // This overwrites whatever the host put in its loose and weathered grids, so every run starts
    // with no loose material.
    clear_loose_and_weathered();
}

// Masks are taken as given, either halved or the shared one-cell marker. Loose and weathered are
// new buffers at the coarse range.
LaplacianLevel::LaplacianLevel(const grid& heights_, const grid& weathering_mask_, const grid& loss_mask_,
                               sycl::queue& q, LaplacianLevel* finer_)
    : queue(&q),
      range(heights_.get_range()),
      finer(finer_),
      heights(heights_),
      loose(range),
      weathered(range),
      next_heights(range),
      next_loose(range),
      outflow(range),
      detail(range),
      weathering_mask(weathering_mask_),
      loss_mask(loss_mask_) {
    clear_loose_and_weathered();
}

void LaplacianLevel::clear_loose_and_weathered() {
    queue->submit([&](sycl::handler& cgh) {
        sycl::accessor l(loose, cgh, sycl::write_only);
        sycl::accessor w(weathered, cgh, sycl::write_only);
        cgh.parallel_for(range, [=](sycl::item<2> item) {
            l[item] = 0.0f;
            w[item] = 0.0f;
        });
    });
}

// Coarse heights must exist before the detail is taken, because the detail compares this level's
// heights with them. A mask whose flag is zero is handed on unchanged.
std::unique_ptr<LaplacianLevel> LaplacianLevel::create_subsequent_level(const Parameters& parameters) {
    grid coarse_heights = resampling::downsample_magic(heights, *queue);
    grid coarse_weathering_mask =
        parameters.use_weathering_mask != 0 ? resampling::downsample_magic(weathering_mask, *queue) : weathering_mask;
    grid coarse_loss_mask =
        parameters.use_loss_mask != 0 ? resampling::downsample_magic(loss_mask, *queue) : loss_mask;
    // The detail is stored on this finer level, which is where `reconstruct_previous_level` reads
    // it back as `fine.detail`.
    resampling::laplacian_detail(detail, heights, coarse_heights, *queue);
    // The new level keeps `this` as a raw pointer, so this level must outlive it.
    return std::make_unique<LaplacianLevel>(coarse_heights, coarse_weathering_mask, coarse_loss_mask, *queue, this);
}

// Must be called on a level built by `create_subsequent_level`, since `finer` is dereferenced
// without a check.
void LaplacianLevel::reconstruct_previous_level(const Parameters& parameters) {
    LaplacianLevel& fine = *finer;
    // The cell height unit of this (coarse) level, from its column count as a signed 32-bit value.
    const float unit = parameters.world_size /
                       (static_cast<float>(static_cast<std::int32_t>(range[1])) * parameters.height_scale);
    // A one-cell mask is the absent marker, so the loss detail is used only when the flag is set
    // and the fine mask is full size.
    const bool loss = parameters.use_loss_mask != 0 && fine.loss_mask.size() != 1;
    const float transit_loss = parameters.transit_loss;

    queue->submit([&](sycl::handler& cgh) {
        sycl::accessor fine_heights(fine.heights, cgh, sycl::read_write);
        sycl::accessor coarse_heights(heights, cgh, sycl::read_only);
        sycl::accessor fine_loose(fine.loose, cgh, sycl::write_only);
        sycl::accessor coarse_loose(loose, cgh, sycl::read_only);
        sycl::accessor fine_weathered(fine.weathered, cgh, sycl::write_only);
        sycl::accessor coarse_weathered(weathered, cgh, sycl::read_only);
        sycl::accessor fine_detail(fine.detail, cgh, sycl::read_only);
        sycl::accessor fine_loss(fine.loss_mask, cgh, sycl::read_only);
        sycl::accessor coarse_loss(loss_mask, cgh, sycl::read_only);
        // Runs once per fine cell, and each one samples the coarse grids at its own (y, x).
        cgh.parallel_for(fine.range, [=](sycl::item<2> item) {
            const int y = static_cast<int>(item[0]);
            const int x = static_cast<int>(item[1]);
            const float h = resampling::upsample_magic(coarse_heights, y, x);
            const float w = resampling::upsample_magic(coarse_weathered, y, x);
            const float l = resampling::upsample_magic(coarse_loose, y, x);
            // Takes the loss mask's own detail, the fine value against the upsampled coarse sum,
            // in the same way as the height detail.
            const float e =
                loss ? resampling::laplacian_detail_value(fine_loss[item], resampling::upsample_magic_sum(coarse_loss, y, x))
                     : 0.0f;
            const Rebuilt cell = rebuild(h, l, w, fine_detail[item], e, unit, transit_loss);
            fine_heights[item] = cell.height;
            fine_loose[item] = cell.loose;
            // Weathered bypasses `rebuild` and takes the plain upsampled value.
            fine_weathered[item] = w;
        });
    });
}

}  // namespace thermal
