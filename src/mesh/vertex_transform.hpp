// The placement of a mesh in grid space, computed once on the host from the bounding box and the
// settings, and applied to every vertex by the transform kernel (and by plain loops).
#pragma once

#include "mesh/mesh_records.hpp"
#include "mesh/mesh_rasterizer.hpp"

#include <algorithm>
#include <cmath>

namespace mesh_rasterizer {

struct Box {
    float xmin, xmax, ymin, ymax, zmin, zmax;
};

// The rotation of the three angles in degrees about x (a), y (b) and z (c), through a
// normalised quaternion of the half angles.
inline Matrix4 euler_rotation_matrix(float a, float b, float c) {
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

// What every vertex needs: the scale, the box centre, the grid offsets and the height unit.
struct Placement {
    float s;           // fit scale times zoom
    float cx, cy, cz;  // centre of the box
    float ox, oy;      // grid position of the centre
    float zs, oz;      // height unit W × height_scale, and the centre's height in cells
};

// The fit: the tightest of W / x extent, H / y extent and W × height_scale / z extent (a zero
// extent gives +∞ and drops out), times zoom; the centre goes to column W (0.5 + offset_x), row
// H (0.5 − offset_y) and height 0.5 + height_offset.
inline Placement placement_of(const Box& box, const Parameters& p) {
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


// The vertex (x, y, z) turned by `m` about the centre and placed: x and y in cells, z in units of zs.
inline Vector place_vertex(const Vector& v, const float* m, const Placement& k) {
    const float dx = v.x - k.cx, dy = v.y - k.cy, dz = v.z - k.cz;
    Vector out = v;
    out.x = k.s * (((m[0] * dx + m[1] * dy) + m[2] * dz) + m[3]) + k.ox;
    out.y = k.s * (((m[4] * dx + m[5] * dy) + m[6] * dz) + m[7]) + k.oy;
    out.z = (k.s * (((m[8] * dx + m[9] * dy) + m[10] * dz) + m[11]) + k.oz) / k.zs;
    return out;
}

}  // namespace mesh_rasterizer
