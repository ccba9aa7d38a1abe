// The two-pass rasterization shared by the height, id and colour rasterizers: a kernel counts each
// triangle's box cells, the host forms the running sums, and the counted cells are drawn.
#pragma once

#include "mesh/mesh_records.hpp"
#include "mesh/triangle_cell.hpp"
#include "runtime/prefix_work.hpp"
#include "runtime/usm_ptr.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace mesh_rasterizer {

// Counted cells one work item walks on the host processor: consecutive cells of the counted
// order, across triangle boundaries, so that every item has the same share whatever the sizes.
inline constexpr prefix_work::sum_t cells_per_walk = 1024;

// Walks the counted cells [first, end) of triangle t (its own numbering) on a grid of
// width × height cells, calling draw(grown, t, px, py) only on the stretch of each row that lies
// in the grid: the cells left out are those a draw skips anyway.
template <class Draw>
void walk_cells(const Draw& draw, std::int64_t width, std::int64_t height, const TriangleCorners& corners,
                std::uint32_t t, prefix_work::sum_t first, prefix_work::sum_t end) {
    const GrownTriangle grown = grow_triangle(corners);
    const CellWalk walk = cell_walk(corners);
    const auto columns = static_cast<prefix_work::sum_t>(walk.columns);
    std::int64_t column = static_cast<std::int64_t>(first % columns);
    std::int64_t row = walk.y0 + static_cast<std::int64_t>(first / columns);
    for (prefix_work::sum_t local = first; local < end; ++row) {
        const auto row_left = static_cast<prefix_work::sum_t>(walk.columns - column);
        const prefix_work::sum_t stretch = row_left < end - local ? row_left : end - local;
        if (row >= 0 && row < height) {
            const std::int64_t from = column > -walk.x0 ? column : -walk.x0;
            const std::int64_t stop = column + static_cast<std::int64_t>(stretch);
            const std::int64_t to = stop < width - walk.x0 ? stop : width - walk.x0;
            for (std::int64_t c = from; c < to; ++c) draw(grown, t, walk.x0 + c, row);
        }
        local += stretch;
        column = 0;
    }
}

// Counts every triangle's cells (floor to ceiling of its corners; none for a box of `cap` cells
// or more) and calls draw(grown triangle, t, px, py) for the counted cells, laid out row by row
// from the truncated corner of the box, on a grid of width × height cells. One work item per
// cell, or on the host processor per stretch of consecutive counted cells; both draw the same
// cells. `draw` is a kernel function that tests the grid bounds and the triangle itself. Returns
// when the counts are summed and the drawing kernel is submitted.
template <class Draw>
void rasterize_counted(sycl::queue& q, usm_ptr<Vector, 1>& vertices, usm_ptr<Triangle, 1>& triangles,
                       std::uint64_t cap, std::int64_t width, std::int64_t height, const Draw& draw) {
    const std::size_t count = triangles.state->range.size();
    if (count == 0) return;

    const Vector* vertex = vertices.state->data;
    const Triangle* triangle = triangles.state->data;

    usm_ptr<std::uint32_t, 1> counts(sycl::range<1>(count), q);
    std::uint32_t* cells = counts.state->data;
    // Zero first: counts a failed or skipped kernel leaves behind draw nothing rather than
    // launching whatever the fresh memory held.
    q.memset(cells, 0, count * sizeof(std::uint32_t));
    q.parallel_for(sycl::range<1>(count), [=](sycl::item<1> item) {
        const std::size_t t = item[0];
        cells[t] = counted_cells(corners_of(vertex, triangle[t]), cap);
    });

    usm_ptr<prefix_work::sum_t, 1> offsets(sycl::range<1>(count), q);
    prefix_work::sum_t total = 0;
    {
        usm_host_accessor<std::uint32_t, 1> host_counts(counts, sycl::access_mode::read);
        usm_host_accessor<prefix_work::sum_t, 1> host_offsets(offsets, sycl::access_mode::read_write);
        total = prefix_work::inclusive_sums(host_counts.get(), count, host_offsets.get());
    }
    if (total == 0) return;

    const prefix_work::sum_t* sums = offsets.state->data;
    if (q.get_device().is_cpu()) {
        const prefix_work::sum_t walks = total / cells_per_walk + (total % cells_per_walk != 0 ? 1 : 0);
        q.parallel_for(sycl::range<1>(walks), [=](sycl::item<1> item) {
            prefix_work::sum_t k = item[0] * cells_per_walk;
            const prefix_work::sum_t end = k + cells_per_walk < total ? k + cells_per_walk : total;
            std::size_t t = prefix_work::item_of(sums, count, k);
            while (k < end) {
                const prefix_work::sum_t stop = sums[t] < end ? sums[t] : end;
                const prefix_work::sum_t first = prefix_work::index_within(sums, t, k);
                walk_cells(draw, width, height, corners_of(vertex, triangle[t]), static_cast<std::uint32_t>(t), first,
                           first + (stop - k));
                k = stop;
                while (t < count && sums[t] <= k) ++t;  // the next triangle with cells
            }
        });
    } else {
        q.parallel_for(sycl::range<1>(total), [=](sycl::item<1> item) {
            const prefix_work::sum_t k = item[0];
            const std::size_t t = prefix_work::item_of(sums, count, k);
            const prefix_work::sum_t local = prefix_work::index_within(sums, t, k);
            const TriangleCorners corners = corners_of(vertex, triangle[t]);
            const CellWalk walk = cell_walk(corners);
            draw(grow_triangle(corners), static_cast<std::uint32_t>(t), walk.column_of(local), walk.row_of(local));
        });
    }
}

}  // namespace mesh_rasterizer
