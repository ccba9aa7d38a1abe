/*
 * Builds the grids of one pyramid level and moves detail between neighbouring levels. The base
 * constructor wraps the host's grids. The coarser constructor halves the finer level's heights and
 * layer and records the finer level's detail against the halved heights, so the finer level must
 * be complete first. Once a level is eroded, reconstruct_previous_level overwrites the finer
 * level's heights, deposition and erosion from this level's upsampled grids plus that stored
 * detail. Every kernel goes through the stored queue, and buffer accessors order them.
 */
#include "erosion/erosion_level.hpp"

#include "erosion/erosion_rebuild.hpp"
#include "resampling/magic.hpp"

namespace parallel_erosion {

// range is declared before the grids, so the grids built from range see it initialised. Moving
// range below them in the class would break this.
LaplacianLevel::LaplacianLevel(grid heights_, grid flow_map_, grid deposition_map_, grid erosion_map_, grid layer_,
                               grid shape_mask_, grid shape_mask_next_, sycl::queue& q)
    : queue(&q),
      range(heights_.get_range()),
      finer(nullptr),
      heights(std::move(heights_)),
      flow_map(std::move(flow_map_)),
      shape_delta(range),
      deposition_map(std::move(deposition_map_)),
      erosion_map(std::move(erosion_map_)),
      detail(range),
      change_sums(range),
      weight_counts(range),
      layer(std::move(layer_)),
      shape_mask(std::move(shape_mask_)),
      shape_mask_next(std::move(shape_mask_next_)) {
    // This also clears the host's flow, deposition and erosion arrays, so their incoming values
    // are discarded.
    init_for_layer();
}

LaplacianLevel::LaplacianLevel(sycl::queue& q, LaplacianLevel* finer_)
    : queue(&q),
      range(resampling::half_range(finer_->range)),
      finer(finer_),
      heights(resampling::downsample_magic(finer_->heights, q)),
      flow_map(range),
      shape_delta(range),
      deposition_map(range),
      erosion_map(range),
      detail(range),
      change_sums(range),
      weight_counts(range),
      layer(resampling::downsample_magic(finer_->layer, q)),
      shape_mask(range),
      shape_mask_next(range) {
    init_for_layer();
    // The detail must be taken after the halving and before anything changes finer->heights,
    // because the rebuild adds it back.
    resampling::laplacian_detail(finer->detail, finer->heights, heights, q);
}

// The masks are cleared wherever they are grids of the level's size: on every level of a call
// with a layer, the one-cell coarsest level included (its halved layer is one cell, which
// has_layer counts as absent, yet masked shaping reads its masks).
void LaplacianLevel::init_for_layer() {
    // Coarser levels create masks of their own range, so they always take the masked path. The
    // base level takes it only when a layer gave it full-size masks, or when the base itself is
    // one cell.
    if (shape_mask.size() == range.size())
        init<true>();
    else
        init<false>();
}

template <bool with_mask>
void LaplacianLevel::init() {
    queue->submit([&](sycl::handler& cgh) {
        sycl::accessor flow(flow_map, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor eroded(erosion_map, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor deposited(deposition_map, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor delta(shape_delta, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor sums(change_sums, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor counts(weight_counts, cgh, sycl::write_only, sycl::no_init);
        const auto clear = [=](sycl::item<2> item) {
            flow[item] = 0.0f;
            eroded[item] = 0.0f;
            deposited[item] = 0.0f;
            delta[item] = 0.0f;
            sums[item] = 0;
            counts[item] = 0;
        };
        // The mask accessors exist only on the masked path. A one-cell mask read over a larger
        // range would run out of bounds.
        if constexpr (with_mask) {
            sycl::accessor mask(shape_mask, cgh, sycl::write_only, sycl::no_init);
            sycl::accessor mask_next(shape_mask_next, cgh, sycl::write_only, sycl::no_init);
            cgh.parallel_for(range, [=](sycl::item<2> item) {
                clear(item);
                mask[item] = 0.0f;
                mask_next[item] = 0.0f;
            });
        } else {
            cgh.parallel_for(range, clear);
        }
    });
}

void LaplacianLevel::reconstruct_previous_level(const Parameters& params) {
    LaplacianLevel& fine = *finer;
    // The spacing comes from this coarse level's column count, not from the finer level's.
    const float c = cell_spacing(params, range[1]);
    queue->submit([&](sycl::handler& cgh) {
        sycl::accessor coarse_heights(heights, cgh, sycl::read_only);
        sycl::accessor coarse_deposition(deposition_map, cgh, sycl::read_only);
        sycl::accessor coarse_erosion(erosion_map, cgh, sycl::read_only);
        sycl::accessor fine_detail(fine.detail, cgh, sycl::read_only);
        // No initial data is needed because every fine cell is overwritten.
        sycl::accessor fine_heights(fine.heights, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor fine_deposition(fine.deposition_map, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor fine_erosion(fine.erosion_map, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(fine.range, [=](sycl::item<2> item) {
            const int y = static_cast<int>(item[0]);
            const int x = static_cast<int>(item[1]);
            // Each fine cell samples the three coarse grids at its own fine coordinates and adds
            // its stored detail.
            const RebuiltCell cell = rebuild_cell(resampling::upsample_magic(coarse_heights, y, x),
                                                  resampling::upsample_magic(coarse_deposition, y, x),
                                                  resampling::upsample_magic(coarse_erosion, y, x),
                                                  fine_detail[item], c);
            fine_heights[item] = cell.height;
            fine_deposition[item] = cell.deposition;
            fine_erosion[item] = cell.erosion;
        });
    });
}

}  // namespace parallel_erosion
