// The vertex transform: bounding box, fit, rotation, placement and the optional drop.
#include "mesh/vertex_transform.hpp"

#include <sycl/sycl.hpp>

#include <algorithm>
#include <cmath>

namespace mesh_rasterizer {

Matrix4 euler_rotation_matrix(float a, float b, float c) {
    constexpr float half_degree = 0.008726646f;  // π / 360
    const float h1 = half_degree * a, h2 = half_degree * b, h3 = half_degree * c;
    const float s1 = std::sin(h1), c1 = std::cos(h1);
    const float s2 = std::sin(h2), c2 = std::cos(h2);
    const float s3 = std::sin(h3), c3 = std::cos(h3);
    const float qx = s3 * c2 * c1 - c3 * s2 * s1;
    const float qy = c3 * s2 * c1 + s3 * c2 * s1;
    const float qz = c3 * c2 * s1 - s3 * s2 * c1;
    const float qw = c3 * c2 * c1 + s3 * s2 * s1;
    const float n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    if (n > 0.0f) {
        x = qx / n;
        y = qy / n;
        z = qz / n;
        w = qw / n;
    }
    return Matrix4{1.0f - 2.0f * (x * x + y * y), 2.0f * (y * z + w * x), 2.0f * (x * z - w * y), 0.0f,
                   2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + z * z), 2.0f * (x * y + w * z), 0.0f,
                   2.0f * (x * z + w * y), 2.0f * (x * y - w * z), 1.0f - 2.0f * (y * y + z * z), 0.0f,
                   0.0f, 0.0f, 0.0f, 1.0f};
}

Placement placement_of(const Box& box, const Parameters& p) {
    const auto w = static_cast<float>(p.width);
    const auto h = static_cast<float>(p.height);
    const float fit = std::min({w / (box.xmax - box.xmin), h / (box.ymax - box.ymin),
                                (w * p.height_scale) / (box.zmax - box.zmin)});
    Placement k;
    k.s = fit * p.zoom;
    k.cx = 0.5f * (box.xmin + box.xmax);
    k.cy = 0.5f * (box.ymin + box.ymax);
    k.cz = 0.5f * (box.zmin + box.zmax);
    k.ox = w * (0.5f + p.offset_x);
    k.oy = h * (0.5f - p.offset_y);
    k.zs = w * p.height_scale;
    k.oz = k.zs * (0.5f + p.height_offset);
    return k;
}

}  // namespace mesh_rasterizer

namespace {

mesh_rasterizer::Box bounding_box_of(usm_ptr<mesh_rasterizer::Vector, 1>& vertices, sycl::queue& queue) {
    mesh_rasterizer::Box b;
    mesh_rasterizer::compute_bounding_box(vertices, queue, b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax);
    return b;
}

}  // namespace

void MeshRasterizer::process_vertices(usm_ptr<Vector, 1>& vertices, sycl::queue& queue, const Parameters& params) {
    using namespace mesh_rasterizer;
    const std::size_t count = vertices.state->range.size();
    const Placement placement = placement_of(bounding_box_of(vertices, queue), params);
    Matrix4 rotation = euler_rotation_matrix(params.rotation_x, -params.rotation_y, params.rotation_z);
    usm_ptr<float, 1> matrix(sycl::range<1>(rotation.size()), queue, rotation.data(), false, true);
    Vector* v = vertices.state->data;
    if (count != 0) {
        const float* m = matrix.state->data;
        queue.parallel_for(sycl::range<1>(count), [=](sycl::item<1> item) {
            const std::size_t i = item[0];
            const Vector placed = place_vertex(v[i], m, placement);
            v[i].x = placed.x;
            v[i].y = placed.y;
            v[i].z = placed.z;
        });
    }
    if (params.drop_to_ground != 0) {
        const float lift = bounding_box_of(vertices, queue).zmin - params.height_offset;
        if (count != 0) {
            queue.parallel_for(sycl::range<1>(count), [=](sycl::item<1> item) { v[item[0]].z = v[item[0]].z - lift; });
        }
    }
    queue.wait();
}
