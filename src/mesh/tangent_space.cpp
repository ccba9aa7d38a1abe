// The tangent-space bake of a height grid over a mesh: MeshRasterizer::compute_tangent_space_normals.
#include "mesh/global_normals.hpp"
#include "mesh/mesh_rasterizer.hpp"
#include "mesh/tangent_space_cell.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

// The steps run in a fixed order. First the vertices are scaled to pixels and the index map is
// reset to no_triangle. Then each triangle's index is drawn into the map, and global normals are
// made from the heights. Last, bake_cell runs once per cell.
void MeshRasterizer::compute_tangent_space_normals(float* normal_x, float* normal_y, float* normal_z,
                                                   LookupPosition* lookup, std::vector<sycl::vec<float, 3>>& normals,
                                                   std::vector<sycl::vec<float, 3>>& tangents) {
    using Vec3 = sycl::vec<float, 3>;
    sycl::queue& q = *queue;
    const std::int64_t width = params.width, height = params.height;

    // The vertices into pixels, heights in units of width × height_scale pixels.
    if (const std::size_t count = vertices->state->range.size(); count != 0) {
        // Example with width 512, height 256 and height_scale 0.5: the vertex (0.5, 0.25, 0.1)
        // becomes (256, 64, 0.2), and unused is kept.
        Vector* vertex = vertices->state->data;
        const float sx = static_cast<float>(params.width), sy = static_cast<float>(params.height);
        const float sz = 1.0f / params.height_scale;
        q.parallel_for(sycl::range<1>(count), [=](sycl::item<1> item) {
            Vector& v = vertex[item[0]];
            v = Vector{v.x * sx, v.y * sy, v.z * sz, v.unused};
        });
    }
    // Cells that no drawn triangle covers keep the marker.
    unsigned* index_map = triangle_index_map.state->data;
    // This reset must come before the draw, so that a cell no triangle covers still reads as
    // no_triangle in bake_cell.
    q.parallel_for(sycl::range<1>(size.size()), [=](sycl::item<1> item) { index_map[item[0]] = tangent_space::no_triangle; });
    // A CPU device uses one work item per triangle; any other device uses one work-group per
    // triangle.
    if (q.get_device().is_cpu()) {
        render3_cpu<false, false, false, true>();
    } else {
        render3<false, false, false, true>();
    }

    // normals and tangents are per vertex, and both are sized from normals.
    const sycl::range<1> vertex_range(normals.size());
    usm_ptr<Vec3, 1> tangent_array(vertex_range, q, tangents.data(), false, true);
    usm_ptr<Vec3, 1> normal_array(vertex_range, q, normals.data(), false, true);
    usm_ptr<float, 2> out_x(size, q, normal_x, true, true);
    usm_ptr<float, 2> out_y(size, q, normal_y, true, true);
    usm_ptr<float, 2> out_z(size, q, normal_z, true, true);
    usm_ptr<LookupPosition, 2> out_lookup(size, q, lookup, true, true);
    usm_ptr<Vec3, 2> global = compute_global_normals(heights, params.height_scale);

    // pixel_scale is width × height_scale; for 512 × 0.5 it is 256. A scaled z of 0.2 then becomes
    // 51.2 in bake_cell, which equals 0.1 × 512.
    const tangent_space::Inputs in{heights.state->data,
                                   global.state->data,
                                   index_map,
                                   vertices->state->data,
                                   triangles->state->data,
                                   normal_array.state->data,
                                   tangent_array.state->data,
                                   triangles->state->range.size(),
                                   width,
                                   height,
                                   static_cast<float>(params.width) * params.height_scale};
    float* x = out_x.state->data;
    float* y = out_y.state->data;
    float* z = out_z.state->data;
    LookupPosition* hit = out_lookup.state->data;
    // One work item per cell. Item index 0 is the row, and outputs are stored row-major at row ×
    // width + column.
    q.parallel_for(size, [=](sycl::item<2> item) {
        const auto row = static_cast<std::int64_t>(item[0]), column = static_cast<std::int64_t>(item[1]);
        const tangent_space::CellResult r = tangent_space::bake_cell(in, row, column);
        const std::int64_t i = row * in.width + column;
        x[i] = r.normal_x;
        y[i] = r.normal_y;
        z[i] = r.normal_z;
        hit[i] = r.lookup;
    });
}
