/*
 * Builds and runs the levels of the occlusion pyramid. create_subsequent_level halves a level's
 * heights into a new coarser level whose `finer` points back at it. reconstruct, called on a
 * coarser level, doubles its low-pass heights and occlusion into that finer level. Reconstruction
 * must therefore run from the coarsest level upwards, since each call reads what the previous one
 * wrote. When the finer level is the root, the same call then runs correct_root, which rewrites
 * the root's occlusion in place. All work goes to the shared queue, where the buffer accessors
 * order the kernels.
 */
#include "lighting/occlusion_level.hpp"

#include "lighting/occlusion_level_cell.hpp"
#include "lighting/surface_cell.hpp"
#include "resampling/grid.hpp"
#include "resampling/magic.hpp"
#include "runtime/stencil_launcher.hpp"

#include <cstdint>

namespace lighting {

LaplacianLevel::LaplacianLevel(grid& heights_, grid& occlusion_, grid& normal_z_, sycl::queue* q)
    : LaplacianLevel(heights_, occlusion_, normal_z_, q, nullptr) {}

// The grids are SYCL buffer handles, so a level shares the caller's storage. lowpass_heights is
// sized from `range`, which the member declaration order initialises first.
LaplacianLevel::LaplacianLevel(grid& heights_, grid& occlusion_, grid& normal_z_, sycl::queue* q,
                               LaplacianLevel* finer_)
    : queue(q),
      range(heights_.get_range()),
      finer(finer_),
      heights(heights_),
      lowpass_heights(range),
      normal_z(normal_z_),
      occlusion(occlusion_) {}

std::unique_ptr<LaplacianLevel> LaplacianLevel::create_subsequent_level() {
    // The local buffers are handles copied into the new level, so their storage outlives this
    // scope.
    grid coarse_heights = resampling::downsample_magic(heights, *queue);
    // normal_z is read only at the root, so coarser levels get a single cell.
    grid placeholder(sycl::range<2>(1, 1));
    grid coarse_occlusion(resampling::half_range(range));
    return std::make_unique<LaplacianLevel>(coarse_heights, coarse_occlusion, placeholder, queue, this);
}

void LaplacianLevel::reconstruct(const Parameters& p) {
    LaplacianLevel& fine = *finer;
    // These are this coarse level's size, which upsample_magic needs in order to read the coarse
    // grid, while the kernel runs over the finer range.
    const int rows = static_cast<int>(range[0]), columns = static_cast<int>(range[1]);
    queue->submit([&](sycl::handler& cgh) {
        sycl::accessor lowpass(lowpass_heights, cgh, sycl::read_only);
        sycl::accessor coarse(occlusion, cgh, sycl::read_only);
        // no_init is allowed because the kernel writes every cell of the finer range.
        sycl::accessor fine_lowpass(fine.lowpass_heights, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor fine_occlusion(fine.occlusion, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(fine.range, [=](sycl::item<2> item) {
            const int y = static_cast<int>(item[0]), x = static_cast<int>(item[1]);
            fine_lowpass[item] = resampling::upsample_magic(stencil::cells_of(lowpass), rows, columns, y, x);
            fine_occlusion[item] = resampling::upsample_magic(stencil::cells_of(coarse), rows, columns, y, x);
        });
    });
    // Only the step into the root, whose own `finer` is null, adds the correction.
    if (fine.finer == nullptr) correct_root(p);
}

void LaplacianLevel::correct_root(const Parameters& p) {
    using stencil::cells_of;
    using stencil::index_t;
    LaplacianLevel& root = *finer;
    // The scales follow this level's column count, half the root's.
    const CorrectionScalars k = correction_scalars(p, static_cast<std::int64_t>(range[1]), p.hybrid_ao_levels);
    // The kernel covers the root grid, not this coarser level.
    const int width = static_cast<int>(root.range[1]), height = static_cast<int>(root.range[0]);
    const index_t columns = width;
    const StencilLauncher launch(*queue);
    queue->submit([&](sycl::handler& cgh) {
        sycl::accessor h(root.heights, cgh, sycl::read_only);
        sycl::accessor lowpass(root.lowpass_heights, cgh, sycl::read_only);
        sycl::accessor nz(root.normal_z, cgh, sycl::read_only);
        sycl::accessor a(root.occlusion, cgh, sycl::read_write);
        launch.parallel_for(cgh, root.range, [=] {
            const float* const height_cells = cells_of(h);
            const float* const lowpass_cells = cells_of(lowpass);
            const float* const normal_z_cells = cells_of(nz);
            float* const out = cells_of(a);
            // Each cell reads its neighbours from the heights only and writes only its own
            // occlusion entry, so the in-place read_write update does not depend on the order in
            // which cells run.
            const auto cell = [=](index_t y, index_t x, const Neighbours& around) ORVO_STENCIL_INLINE {
                const index_t c = y * columns + x;
                out[c] = corrected_occlusion(height_cells[c], around, lowpass_cells[c], normal_z_cells[c], out[c], k);
            };
            return neighbour_cells(height_cells, columns, width, height, cell);
        });
    });
}

}  // namespace lighting
