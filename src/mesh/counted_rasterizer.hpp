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

// Cells one work item walks on the host processor: a triangle's counted cells are cut into runs
// of this length, so that small triangles take one item each and large ones spread over many.
inline constexpr prefix_work::sum_t cells_per_walk = 2048;

// Counts every triangle's cells (floor to ceiling of its corners; none for a box of `cap` cells
// or more) and calls draw(grown triangle, t, px, py) once for each counted cell, laid out row by
// row from the truncated corner of the box. One work item per cell, or on the host processor per
// run of a triangle's cells; both visit the same cells. `draw` is a kernel function: it tests the
// grid bounds and the triangle itself. Returns when the cells are drawn.
template <class Draw>
void rasterize_counted(sycl::queue& q, usm_ptr<Vector, 1>& vertices, usm_ptr<Triangle, 1>& triangles,
                       std::uint64_t cap, const Draw& draw) {
    const std::size_t count = triangles.state->range.size();
    if (count == 0) return;

    const Vector* vertex = vertices.state->data;
    const Triangle* triangle = triangles.state->data;

    usm_ptr<std::uint32_t, 1> counts(sycl::range<1>(count), q);
    std::uint32_t* cells = counts.state->data;
    q.parallel_for(sycl::range<1>(count), [=](sycl::item<1> item) {
        const std::size_t t = item[0];
        cells[t] = counted_cells(corners_of(vertex, triangle[t]), cap);
    });

    const bool walk_runs = q.get_device().is_cpu();
    usm_ptr<prefix_work::sum_t, 1> offsets(sycl::range<1>(count), q);
    usm_ptr<prefix_work::sum_t, 1> runs(sycl::range<1>(walk_runs ? count : 0), q);
    prefix_work::sum_t total = 0;
    prefix_work::sum_t total_runs = 0;
    {
        usm_host_accessor<std::uint32_t, 1> host_counts(counts, sycl::access_mode::read);
        usm_host_accessor<prefix_work::sum_t, 1> host_offsets(offsets, sycl::access_mode::read_write);
        total = prefix_work::inclusive_sums(host_counts.get(), count, host_offsets.get());
        if (walk_runs) {
            usm_host_accessor<prefix_work::sum_t, 1> host_runs(runs, sycl::access_mode::write);
            total_runs = prefix_work::inclusive_piece_sums(host_counts.get(), count, cells_per_walk, host_runs.get());
        }
    }
    if (total == 0) return;

    const prefix_work::sum_t* sums = offsets.state->data;
    if (walk_runs) {
        const prefix_work::sum_t* run_sums = runs.state->data;
        q.parallel_for(sycl::range<1>(total_runs), [=](sycl::item<1> item) {
            const prefix_work::sum_t j = item[0];
            const std::size_t t = prefix_work::item_of(run_sums, count, j);
            const prefix_work::sum_t first = prefix_work::index_within(run_sums, t, j) * cells_per_walk;
            const prefix_work::sum_t cells_of_t = prefix_work::index_within(sums, t, sums[t]);
            const prefix_work::sum_t last = first + cells_per_walk < cells_of_t ? first + cells_per_walk : cells_of_t;
            const TriangleCorners corners = corners_of(vertex, triangle[t]);
            const GrownTriangle grown = grow_triangle(corners);
            const CellWalk walk = cell_walk(corners);
            const auto columns = static_cast<prefix_work::sum_t>(walk.columns);
            prefix_work::sum_t column = first % columns;
            std::int64_t row = walk.y0 + static_cast<std::int64_t>(first / columns);
            for (prefix_work::sum_t local = first; local < last; ++local) {
                draw(grown, static_cast<std::uint32_t>(t), walk.x0 + static_cast<std::int64_t>(column), row);
                if (++column == columns) {
                    column = 0;
                    ++row;
                }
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
    q.wait_and_throw();
}

}  // namespace mesh_rasterizer
