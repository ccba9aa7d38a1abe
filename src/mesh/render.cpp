// The two-pass triangle rasterizer: counts per triangle, running sums on the host, then the
// counted cells.
#include "mesh/mesh_rasterizer.hpp"
#include "mesh/triangle_cell.hpp"
#include "runtime/prefix_work.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace {

using namespace mesh_rasterizer;

// Cells one work item walks on the host processor: a triangle's counted cells are cut into runs
// of this length, so that small triangles take one item each and large ones spread over many.
constexpr prefix_work::sum_t cells_per_walk = 2048;

}  // namespace

template <bool DepthTest, bool WriteIds, bool WriteHeights, bool WriteTriangleIndex>
void MeshRasterizer::render(float max_side) {
    sycl::queue& q = *queue;
    const std::size_t count = triangles->state->range.size();
    if (count == 0) return;

    const Vector* vertex = vertices->state->data;
    const Triangle* triangle = triangles->state->data;
    const std::uint64_t cap = cell_cap(max_side);

    usm_ptr<std::uint32_t, 1> counts(sycl::range<1>(count), q);
    std::uint32_t* cells = counts.state->data;
    q.parallel_for(sycl::range<1>(count), [=](sycl::item<1> item) {
        const std::size_t t = item[0];
        cells[t] = counted_cells(corners_of(vertex, triangle[t]), cap);
    });

    // On the host processor one work item walks a run of a triangle's cells; elsewhere one work
    // item takes one cell. Both draw the same cells with the same arithmetic.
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

    const DrawTarget target{heights.state->data, ids.state->data, triangle_index_map.state->data,
                            static_cast<std::int64_t>(size[1]), static_cast<std::int64_t>(size[0])};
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
                draw_cell<DepthTest, WriteIds, WriteHeights, WriteTriangleIndex>(
                    target, grown, static_cast<std::uint32_t>(t), walk.x0 + static_cast<std::int64_t>(column), row);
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
            draw_cell<DepthTest, WriteIds, WriteHeights, WriteTriangleIndex>(
                target, grow_triangle(corners), static_cast<std::uint32_t>(t), walk.column_of(local), walk.row_of(local));
        });
    }
    q.wait_and_throw();
}

template void MeshRasterizer::render<true, true, true, false>(float);
template void MeshRasterizer::render<true, false, true, false>(float);
template void MeshRasterizer::render<false, true, true, false>(float);
