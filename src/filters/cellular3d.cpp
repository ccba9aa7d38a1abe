/*
 * Builds the cellular rendition on a SYCL queue. The constructor sizes the feature, weight and
 * value arrays to the cell grid, and render<G> fills those arrays before writing the host's height
 * and value grids. render wraps the host grids as device grids and runs the cell kernel, waiting
 * for it to finish. It then finds each column's top occupied level, dilates those tops over 3 x 3
 * columns, and evaluates each pixel's surface from the dilated tops, weights, features and values.
 * A host-processor device takes row and block forms of the kernels, while others take one item per
 * cell, column or pixel.
 */
#include "filters/cellular3d.hpp"

#include "runtime/queue_handle.hpp"

#include <cstddef>

Cellular3D::Cellular3D(QueueHandle queue, const Parameters* parameters, const HostCallbacks* callbacks,
                       HostCallbacks& file_copy)
    : SimulationBase(queue, callbacks, file_copy), params(*parameters), grid(cellular::cell_grid_of(params)) {
    // There is one element per cell of the nx x ny x nz grid, addressed through CellGrid::index;
    // for example, nx 10, ny 8 and nz 6 give 480 elements.
    const sycl::range<1> cells(static_cast<std::size_t>(grid.cells()));
    features.emplace(cells, queue_copy);
    weights.emplace(cells, queue_copy);
    values.emplace(cells, queue_copy);
}

template <int G>
void Cellular3D::render(float* heights, float* values_out, const float* mask) {
    sycl::queue& q = queue_copy;
    const std::int64_t w = params.width;
    const sycl::range<2> pixels(static_cast<std::size_t>(params.height), static_cast<std::size_t>(w));
    // On a host-processor device the kernels work in the host's grids.
    usm_ptr<float, 2> device_heights(pixels, q, heights, true, true);
    usm_ptr<float, 2> device_values(pixels, q, values_out, true, true);
    // With no mask, this device grid is empty and the settings mark the call unmasked, so
    // store_cell never reads it.
    usm_ptr<float, 2> device_mask(mask != nullptr ? pixels : sycl::range<2>(0, 0), q, const_cast<float*>(mask), false,
                                  true);

    const cellular::CellSettings cell = cellular::cell_settings(params, grid, mask != nullptr);
    // On a host-processor device one item runs a row of cells, a row of columns or a block of
    // pixels, which spares the cells their index divisions, reads the weights level by level in
    // order and lets a block's pixels share their candidates' planes.
    const bool on_rows = q.get_device().is_cpu();
    {
        const float* h = device_heights.state->data;
        const float* m = device_mask.state->data;
        cellular::Point* f = features->state->data;
        float* wt = weights->state->data;
        float* v = values->state->data;
        // The row form runs ny nz items, each making the nx cells of one (Y, Z) row; for example,
        // ny 8 and nz 6 give 48 items.
        if (on_rows)
            q.parallel_for(sycl::range<1>(static_cast<std::size_t>(grid.ny) * static_cast<std::size_t>(grid.nz)),
                           [=](sycl::id<1> row) { cellular::make_cell_row<G>(static_cast<int>(row[0]), cell, h, m, f, wt, v); })
                .wait();
        else
            q.parallel_for(sycl::range<1>(static_cast<std::size_t>(grid.cells())), [=](sycl::id<1> i) {
                 cellular::make_cell<G>(static_cast<int>(i[0]), cell, h, m, f, wt, v);
             }).wait();
    }

    const sycl::range<2> columns(static_cast<std::size_t>(grid.ny), static_cast<std::size_t>(grid.nx));
    usm_ptr<int, 2> column_top(columns, q);
    usm_ptr<int, 2> column_top_dilated(columns, q);
    // The grid is copied into a local so that the kernels capture it by value rather than through
    // the object.
    const cellular::CellGrid g = grid;
    const float* wt = weights->state->data;
    const cellular::Point* f = features->state->data;
    const float* v = values->state->data;
    int* tops = column_top.state->data;
    int* dilated = column_top_dilated.state->data;
    if (on_rows)
        q.parallel_for(sycl::range<1>(columns[0]), [=](sycl::id<1> row) {
            cellular::column_top_row(static_cast<int>(row[0]), g.nx, g.ny, g.nz, wt, tops);
        });
    else
        q.parallel_for(columns, [=](sycl::item<2> it) {
            const int y = static_cast<int>(it[0]), x = static_cast<int>(it[1]);
            tops[std::int64_t{y} * g.nx + x] = cellular::column_top(x, y, g.nx, g.ny, g.nz, wt);
        });
    // Dilation reads the tops of neighbouring columns, so it needs the tops of the whole map
    // written first.
    q.parallel_for(columns, [=](sycl::item<2> it) {
        const int y = static_cast<int>(it[0]), x = static_cast<int>(it[1]);
        dilated[std::int64_t{y} * g.nx + x] = cellular::dilated_top(x, y, g.nx, g.ny, tops);
    });
    float* out_heights = device_heights.state->data;
    float* out_values = device_values.state->data;
    const std::int64_t h = params.height;
    // The row form runs blocks of 8 pixel rows by block_columns columns, and each block shares one
    // PlaneCache among its pixels.
    if (on_rows)
        q.parallel_for(sycl::range<1>(static_cast<std::size_t>(cellular::surface_blocks(w, h))), [=](sycl::id<1> block) {
            cellular::surface_block(static_cast<std::int64_t>(block[0]), w, h, g, dilated, wt, f, v, out_heights,
                                    out_values);
        });
    else
        q.parallel_for(pixels, [=](sycl::item<2> it) {
            const std::int64_t y = static_cast<std::int64_t>(it[0]), x = static_cast<std::int64_t>(it[1]);
            cellular::surface_at(x, y, g, dilated, wt, f, v, out_heights[y * w + x], out_values[y * w + x]);
        });
    // The releases wait for the queue; the grids come back where they are not the host's own.
}

// Both generators are built here to match the header's extern declarations; Cellular3D_Render
// picks 1 for any nonzero generator, else 0.
template void Cellular3D::render<0>(float*, float*, const float*);
template void Cellular3D::render<1>(float*, float*, const float*);
