#include "flow/pit_passes.hpp"

#include "flow/pit_fill_cell.hpp"
#include "runtime/stencil_launcher.hpp"

#include <type_traits>

namespace pit_filling {

namespace {

// Cell c of one pass: its new height into `out` and, with a mask, its mark.
template <bool with_mask>
ORVO_STENCIL_INLINE inline void pass_cell(const float* in, float* out, float* mask, index_t c, const LowestTwo& t) {
    const float h = in[c];
    const float m = fill_level(t);
    out[c] = filled_height(h, m);
    if constexpr (with_mask) mask[c] = mask_after(h, m, mask[c]);
}

// The fill kernel of one pass: scratch gets every cell's new height; with a mask, the cells a
// pass sets get a 1.0 there and the others keep their value.
template <bool with_mask>
void submit_fill(sycl::queue& queue, sycl::buffer<float, 2>& heights, sycl::buffer<float, 2>& scratch,
                 sycl::buffer<float, 2>* fill_mask) {
    const sycl::range<2> range = heights.get_range();
    const index_t rows = static_cast<index_t>(range[0]);
    const index_t cols = static_cast<index_t>(range[1]);
    const StencilLauncher launch(queue);
    // Without a mask, a one-cell stand-in that nothing writes, made outside the command group.
    sycl::buffer<float, 2> no_mask(sycl::range<2>(1, 1));
    sycl::buffer<float, 2>& mask_buffer = with_mask ? *fill_mask : no_mask;
    queue.submit([&](sycl::handler& cgh) {
        // The pass without a mask reads its heights through a read-write accessor.
        constexpr auto heights_mode = with_mask ? sycl::access_mode::read : sycl::access_mode::read_write;
        sycl::accessor<float, 2, heights_mode> in(heights, cgh);
        sycl::accessor out(scratch, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor mask(mask_buffer, cgh, sycl::read_write);
        // The accessors' pointers are taken inside the kernels, once per work item, as device code must.
        launch.parallel_for(cgh, range, [=] {
            const float* const in_cells = stencil::cells_of(in);
            float* const out_cells = stencil::cells_of(out);
            float* const mask_cells = stencil::cells_of(mask);
            return stencil::cell_functions(
                [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
                    pass_cell<with_mask>(in_cells, out_cells, mask_cells, y * cols + x,
                                         lowest_two_interior(stencil::Cells{in_cells, cols}, y, x));
                },
                [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
                    pass_cell<with_mask>(in_cells, out_cells, mask_cells, y * cols + x,
                                         lowest_two_neighbours(stencil::Cells{in_cells, cols}, y, x, rows, cols));
                });
        });
    });
}

}  // namespace

void fill_pass(sycl::queue& queue, sycl::buffer<float, 2>& heights, sycl::buffer<float, 2>& scratch,
               sycl::buffer<float, 2>& fill_mask) {
    submit_fill<true>(queue, heights, scratch, &fill_mask);
    copy_grid(queue, scratch, heights);
}

void fill_pass(sycl::queue& queue, sycl::buffer<float, 2>& heights, sycl::buffer<float, 2>& scratch) {
    submit_fill<false>(queue, heights, scratch, nullptr);
    copy_grid(queue, scratch, heights);
}

void copy_grid(sycl::queue& queue, sycl::buffer<float, 2>& from, sycl::buffer<float, 2>& to) {
    queue.submit([&](sycl::handler& cgh) {
        sycl::accessor in(from, cgh, sycl::read_only);
        sycl::accessor out(to, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(to.get_range(), [=](sycl::item<2> item) { out[item] = in[item]; });
    });
}

}  // namespace pit_filling
