// The placement of a mesh in grid space, computed once on the host from the bounding box and the
// settings, and applied to every vertex by the transform kernel (and by plain loops).
#pragma once

#include "mesh/mesh_records.hpp"
#include "mesh/mesh_rasterizer.hpp"

namespace mesh_rasterizer {

struct Box {
    float xmin, xmax, ymin, ymax, zmin, zmax;
};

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
Placement placement_of(const Box& box, const Parameters& p);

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
