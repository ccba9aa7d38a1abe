// The vertex transform: bounding box, fit, rotation, placement and the optional drop.
#include "mesh/vertex_transform.hpp"

#include <sycl/sycl.hpp>



namespace {

mesh_rasterizer::Box bounding_box_of(usm_ptr<mesh_rasterizer::Vector, 1>& vertices, sycl::queue& queue) {
    mesh_rasterizer::Box b;
    mesh_rasterizer::compute_bounding_box(vertices, queue, b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax);
    return b;
}

}  // namespace

// Fits and rotates every vertex into grid space; when dropping to ground, it then shifts them
// vertically. Waits for the kernels before returning.
void MeshRasterizer::process_vertices(usm_ptr<Vector, 1>& vertices, sycl::queue& queue, const Parameters& params) {
    using namespace mesh_rasterizer;
    const std::size_t count = vertices.state->range.size();
    // The fit uses the box of the vertices as given, before rotation.
    const Placement placement = placement_of(bounding_box_of(vertices, queue), params);
    Matrix4 rotation = euler_rotation_matrix(params.rotation_x, -params.rotation_y, params.rotation_z);
    // place_vertex reads the first twelve entries of this matrix, row-major.
    usm_ptr<float, 1> matrix(sycl::range<1>(rotation.size()), queue, rotation.data(), false, true);
    Vector* v = vertices.state->data;
    if (count != 0) {
        const float* m = matrix.state->data;
        queue.parallel_for(sycl::range<1>(count), [=](sycl::item<1> item) {
            const std::size_t i = item[0];
            const Vector placed = place_vertex(v[i], m, placement);
            // Only x, y and z are written, so each vertex's fourth word stays as it was.
            v[i].x = placed.x;
            v[i].y = placed.y;
            v[i].z = placed.z;
        });
    }
    if (params.drop_to_ground != 0) {
        // The box is taken again after placement, so the lowest vertex ends at height_offset.
        // Example: zmin 0.7 and height_offset 0.1 give lift 0.6, moving that vertex to 0.1.
        const float lift = bounding_box_of(vertices, queue).zmin - params.height_offset;
        if (count != 0) {
            queue.parallel_for(sycl::range<1>(count), [=](sycl::item<1> item) { v[item[0]].z = v[item[0]].z - lift; });
        }
    }
    queue.wait();
}
