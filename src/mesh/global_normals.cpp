/*
 * Builds a grid of upward unit normals for a height grid with the 3-10-3 stencil of
 * mesh_surface::global_normal, in one kernel on the heights' own queue. The launcher is given two
 * forms of the cell body, one reading neighbours directly and one clamping them at the border.
 */
#include "mesh/global_normals.hpp"

#include "mesh/height_surface.hpp"
#include "runtime/stencil_launcher.hpp"

usm_ptr<sycl::vec<float, 3>, 2> compute_global_normals(usm_ptr<float, 2>& heights, float height_scale) {
    using stencil::Cells;
    using stencil::index_t;
    sycl::queue& queue = heights.state->queue;
    const sycl::range<2> range = heights.state->range;
    usm_ptr<sycl::vec<float, 3>, 2> normals(range, queue);
    // An empty grid gets an empty normal grid and no kernel is submitted, so the divisions and
    // launch below never see a zero size.
    if (range.size() == 0) return normals;
    const index_t columns = static_cast<index_t>(range[1]);
    const int width = static_cast<int>(range[1]), height = static_cast<int>(range[0]);
    // Vertical term of the normal before it is made unit length. For example, width 512 and
    // height_scale 2 give k = 32 / 1024 = 0.03125.
    const float k = 32.0f / (static_cast<float>(width) * height_scale);
    const float* h = heights.state->data;
    sycl::vec<float, 3>* out = normals.state->data;
    StencilLauncher(queue).parallel_for(
        queue, range,
        [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
            // Neighbours are read without bounds checks, so this form must only run on cells whose
            // eight neighbours all lie inside the grid.
            out[y * columns + x] = mesh_surface::global_normal(lighting::interior_neighbours(Cells{h, columns}, y, x), k);
        },
        [=](index_t y, index_t x) ORVO_STENCIL_INLINE {
            // Indices are clamped to width and height, so border cells reuse their edge values in
            // place of missing neighbours.
            out[y * columns + x] = mesh_surface::global_normal(
                lighting::clamped_neighbours(Cells{h, columns}, static_cast<int>(y), static_cast<int>(x), width, height), k);
        });
    return normals;
}
