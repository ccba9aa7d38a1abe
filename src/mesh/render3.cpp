// The single-pass rasterizers: one work item, or one work-group, per triangle.
#include "mesh/mesh_rasterizer.hpp"
#include "mesh/triangle_walk.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>
#include <vector>

namespace {

using namespace mesh_rasterizer;

// The group size of the group form: the last of the device's sub-group sizes, 32 for a device
// that reports none (or 0), at most its largest work-group.
std::size_t group_size_of(const sycl::device& device) {
    // Examples: sizes {8, 16, 32} give 32; a largest work-group of 16 then lowers it to 16; an
    // empty list gives 32, which is also capped by the largest work-group.
    const std::vector<std::size_t> sizes = device.get_info<sycl::info::device::sub_group_sizes>();
    std::size_t size = sizes.empty() || sizes.back() == 0 ? 32 : sizes.back();
    const std::size_t largest = device.get_info<sycl::info::device::max_work_group_size>();
    if (largest != 0 && size > largest) size = largest;
    return size;
}

}  // namespace

// Runs one work item per triangle, and each item walks its triangle's cells through draw_triangle.
// With no triangles, no kernel is submitted.
template <bool DepthTest, bool WriteIds, bool WriteHeights, bool WriteTriangleIndex>
void MeshRasterizer::render3_cpu() {
    const std::size_t count = triangles->state->range.size();
    if (count == 0) return;
    const Vector* vertex = vertices->state->data;
    const Triangle* triangle = triangles->state->data;
    const DrawTarget target = draw_target(*this);
    queue->parallel_for(sycl::range<1>(count), [=](sycl::item<1> item) {
        draw_triangle<DepthTest, WriteIds, WriteHeights, WriteTriangleIndex>(target, vertex, triangle,
                                                                             static_cast<std::uint32_t>(item[0]));
    });
}

// Runs one work-group per triangle, so the global range is count × group. Every item of a group
// reads the same triangle and clamped box, then passes its local id and the group size as stride
// to draw_box_cells.
template <bool DepthTest, bool WriteIds, bool WriteHeights, bool WriteTriangleIndex>
void MeshRasterizer::render3() {
    const std::size_t count = triangles->state->range.size();
    if (count == 0) return;
    const std::size_t group = group_size_of(queue->get_device());
    const Vector* vertex = vertices->state->data;
    const Triangle* triangle = triangles->state->data;
    const DrawTarget target = draw_target(*this);
    const std::uint64_t stride = group;
    queue->parallel_for(sycl::nd_range<1>(sycl::range<1>(count * group), sycl::range<1>(group)),
                        [=](sycl::nd_item<1> item) {
                            // The group index is the triangle index, because each group spans
                            // exactly group items.
                            const auto t = static_cast<std::uint32_t>(item.get_group(0));
                            const TriangleCorners corners = corners_of(vertex, triangle[t]);
                            const ClampedBox box = clamped_box(corners, target.width, target.height);
                            // An empty box clamped to the grid has no cell to draw, so every item
                            // of the group returns.
                            if (box.empty()) return;
                            draw_box_cells<DepthTest, WriteIds, WriteHeights, WriteTriangleIndex>(
                                target, corners, t, box, item.get_local_id(0), stride);
                        });
}

// These are the depth-tested heights-only form and the triangle-index-only form.
// compute_tangent_space_normals calls the latter.
template void MeshRasterizer::render3_cpu<true, false, true, false>();
template void MeshRasterizer::render3_cpu<false, false, false, true>();
template void MeshRasterizer::render3<true, false, true, false>();
template void MeshRasterizer::render3<false, false, false, true>();
