// The two-pass triangle rasterizer: counts per triangle, running sums on the host, then the
// counted cells.
#include "mesh/mesh_rasterizer.hpp"
#include "mesh/triangle_cell.hpp"
#include "runtime/prefix_work.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace {

using namespace mesh_rasterizer;

// Counted cells one work item walks on the host processor: consecutive cells of the counted
// order, across triangle boundaries, so that every item has the same share whatever the sizes.
constexpr prefix_work::sum_t cells_per_walk = 1024;

// Walks the counted cells [first, end) of triangle t (its own numbering), drawing only the stretch
// of each row that lies in the grid: the cells left out are those draw_cell would skip.
template <bool DepthTest, bool WriteIds, bool WriteHeights, bool WriteTriangleIndex>
void walk_cells(const DrawTarget& target, const TriangleCorners& corners, std::uint32_t t, prefix_work::sum_t first,
                prefix_work::sum_t end) {
    const GrownTriangle grown = grow_triangle(corners);
    const CellWalk walk = cell_walk(corners);
    const auto columns = static_cast<prefix_work::sum_t>(walk.columns);
    std::int64_t column = static_cast<std::int64_t>(first % columns);
    std::int64_t row = walk.y0 + static_cast<std::int64_t>(first / columns);
    for (prefix_work::sum_t local = first; local < end; ++row) {
        const auto row_left = static_cast<prefix_work::sum_t>(walk.columns - column);
        const prefix_work::sum_t stretch = row_left < end - local ? row_left : end - local;
        if (row >= 0 && row < target.height) {
            const std::int64_t from = column > -walk.x0 ? column : -walk.x0;
            const std::int64_t stop = column + static_cast<std::int64_t>(stretch);
            const std::int64_t to = stop < target.width - walk.x0 ? stop : target.width - walk.x0;
            for (std::int64_t c = from; c < to; ++c) {
                draw_cell<DepthTest, WriteIds, WriteHeights, WriteTriangleIndex>(target, grown, t, walk.x0 + c, row);
            }
        }
        local += stretch;
        column = 0;
    }
}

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

    const DrawTarget target{heights.state->data, ids.state->data, triangle_index_map.state->data,
                            static_cast<std::int64_t>(size[1]), static_cast<std::int64_t>(size[0])};
    const prefix_work::sum_t* sums = offsets.state->data;
    // On the host processor one work item walks a stretch of consecutive counted cells;
    // elsewhere one work item takes one cell. Both draw the same cells with the same arithmetic.
    if (q.get_device().is_cpu()) {
        const prefix_work::sum_t walks = total / cells_per_walk + (total % cells_per_walk != 0 ? 1 : 0);
        q.parallel_for(sycl::range<1>(walks), [=](sycl::item<1> item) {
            prefix_work::sum_t k = item[0] * cells_per_walk;
            const prefix_work::sum_t end = k + cells_per_walk < total ? k + cells_per_walk : total;
            std::size_t t = prefix_work::item_of(sums, count, k);
            while (k < end) {
                const prefix_work::sum_t stop = sums[t] < end ? sums[t] : end;
                const prefix_work::sum_t first = prefix_work::index_within(sums, t, k);
                walk_cells<DepthTest, WriteIds, WriteHeights, WriteTriangleIndex>(
                    target, corners_of(vertex, triangle[t]), static_cast<std::uint32_t>(t), first, first + (stop - k));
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
            draw_cell<DepthTest, WriteIds, WriteHeights, WriteTriangleIndex>(
                target, grow_triangle(corners), static_cast<std::uint32_t>(t), walk.column_of(local), walk.row_of(local));
        });
    }
}

template void MeshRasterizer::render<true, true, true, false>(float);
template void MeshRasterizer::render<true, false, true, false>(float);
template void MeshRasterizer::render<false, true, true, false>(float);
