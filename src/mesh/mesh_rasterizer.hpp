// The object every mesh export builds: the queue, a copy of the settings record, the output
// grids as device arrays, the export's vertex and triangle arrays, and the rasterizers.
#pragma once

#include "mesh/mesh_records.hpp"
#include "runtime/simulation_base.hpp"
#include "runtime/usm_ptr.hpp"

#include <sycl/sycl.hpp>

#include <array>
#include <vector>

namespace mesh_rasterizer {

// The largest side, in cells, of a triangle's bounding box that every caller of render passes:
// a box of max_side² cells or more is not drawn.
inline constexpr float default_max_side = 16384.0f;

}  // namespace mesh_rasterizer

class MeshRasterizer : public SimulationBase {
public:
    using Parameters = mesh_rasterizer::Parameters;
    using Vector = mesh_rasterizer::Vector;
    using Triangle = mesh_rasterizer::Triangle;
    using LookupPosition = mesh_rasterizer::LookupPosition;

    // Over device arrays: the object takes further handles on `heights` and `ids` (an ids array
    // without data means no second output). `params` is copied; its width and height give the
    // grid's size. `vertices` and `triangles` belong to the caller and must outlive the object.
    // With `with_triangle_index_map` a per-cell triangle index grid of that size is allocated
    // (uninitialised). `callbacks` (may be null) is stored in the object and in `file_copy`, the
    // calling source file's copy; progress 0 is reported.
    MeshRasterizer(QueueHandle queue, usm_ptr<float, 2>& heights, usm_ptr<float, 2>& ids, const Parameters& params,
                   usm_ptr<Vector, 1>& vertices, usm_ptr<Triangle, 1>& triangles, bool with_triangle_index_map,
                   const HostCallbacks* callbacks, HostCallbacks& file_copy);

    // Over host arrays: `heights` and `ids` (either may be null: a handle without data) are
    // wrapped with copy-back, used in place on a host-processor device.
    MeshRasterizer(QueueHandle queue, float* heights, float* ids, const Parameters& params,
                   usm_ptr<Vector, 1>& vertices, usm_ptr<Triangle, 1>& triangles, bool with_triangle_index_map,
                   const HostCallbacks* callbacks, HostCallbacks& file_copy);

    // Releases the triangle index map, ids and heights (in that order), then the base.
    ~MeshRasterizer() = default;

    // Brings the vertices from the host's units into grid space for `params`' width and height:
    // the bounding box fitted, turned by the three angles about its centre, zoomed and shifted,
    // heights in units of width × height_scale cells; with drop_to_ground lowered until the
    // lowest vertex lies at height_offset. Returns when the queue has finished.
    static void process_vertices(usm_ptr<Vector, 1>& vertices, sycl::queue& queue, const Parameters& params);

    // Pushes every vertex (normalised: x and y fractions of the grid, z in grid widths) along its
    // normal by the triplanar blend of the three maps (bias added, then scaled), and scales it to
    // pixels of `params`' grid, heights in units of width × height_scale pixels. `Horizontal`:
    // pushed in the x–y plane along the horizontal part of the normal, made unit length, keeping
    // the height; otherwise along the normal as given. Submits one kernel and returns.
    template <bool Horizontal>
    static void process_vertices_with_displacement(usm_ptr<Vector, 1>& vertices, usm_ptr<Vector, 1>& normals,
                                                   usm_ptr<float, 2>& map_xy, usm_ptr<float, 2>& map_xz,
                                                   usm_ptr<float, 2>& map_yz, sycl::queue& queue,
                                                   const Parameters& params);

    // Draws every triangle into `heights` in two passes: a kernel counts each triangle's box
    // cells (floor to ceil of its corners; 0 for a box of max_side² cells or more), the host sums
    // the counts, and one work item per counted cell (on the host processor: per run of a
    // triangle's counted cells) interpolates the height at the cell centre. DepthTest keeps the
    // larger height (atomic maximum), else a plain store; WriteIds stores the triangle's random id
    // into `ids` (when it has data) where the height was written; WriteTriangleIndex stores the
    // triangle's index into `triangle_index_map`. Returns when both kernels have finished.
    // Instances: <true, true, true, false>, <true, false, true, false>, <false, true, true, false>.
    template <bool DepthTest, bool WriteIds, bool WriteHeights, bool WriteTriangleIndex>
    void render(float max_side);

    // Draws every front-facing triangle (corners counter-clockwise on a grid whose rows run
    // downwards) over its bounding box clamped to the grid, with the arithmetic of render. The CPU
    // form runs one work item per triangle; the group form one work-group per triangle whose items
    // share the box, the group size the last of the device's sub-group sizes (32 when it reports
    // none), at most its largest work-group. Both return after submitting. Instances:
    // <true, false, true, false> (heights by atomic maximum) and <false, false, false, true>
    // (the triangle index map by plain store).
    // The colour form of render, without a size cap: every covered cell receives, by plain
    // stores, the interpolated height, the triangle's random id (when `ids` has data) and the
    // triangle's colour from `colours` into the three colour grids (device pointers, the grid's
    // size).
    void render(float* c1, float* c2, float* c3, const sycl::vec<float, 3>* colours);

    template <bool DepthTest, bool WriteIds, bool WriteHeights, bool WriteTriangleIndex>
    void render3_cpu();
    template <bool DepthTest, bool WriteIds, bool WriteHeights, bool WriteTriangleIndex>
    void render3();

    // Bakes `heights` into a tangent-space normal map of the mesh (vertices normalised: x and y
    // fractions of the grid, z in grid widths; rescaled here to pixels): per cell the triangle
    // drawn there, the ray from its point above the cell centre along the interpolated vertex
    // normal to the height surface, and the surface normal at the hit in the frame of the
    // interpolated tangent, bitangent and normal, encoded as 0.5 + 0.5 × component. `lookup`
    // receives the hit's (x, y). Needs the triangle index map. Returns when the outputs are
    // written back.
    void compute_tangent_space_normals(float* normal_x, float* normal_y, float* normal_z, LookupPosition* lookup,
                                       std::vector<sycl::vec<float, 3>>& normals,
                                       std::vector<sycl::vec<float, 3>>& tangents);

    sycl::queue* queue;
    Parameters params;
    sycl::range<2> size;  // (height, width)
    usm_ptr<float, 2> heights;
    usm_ptr<float, 2> ids;
    usm_ptr<Vector, 1>* vertices;
    usm_ptr<Triangle, 1>* triangles;
    usm_ptr<unsigned, 2> triangle_index_map;
};

namespace mesh_rasterizer {

// A 4 x 4 rotation matrix, row-major.
using Matrix4 = std::array<float, 16>;

// euler_rotation_matrix(a, b, c): mesh/vertex_transform.hpp.

// The axis-aligned bounding box of the vertices, from one reduction kernel; all zeros for an
// empty array. Returns when the six values are final.
void compute_bounding_box(usm_ptr<Vector, 1>& vertices, sycl::queue& queue, float& xmin, float& xmax, float& ymin,
                          float& ymax, float& zmin, float& zmax);

}  // namespace mesh_rasterizer

extern template void MeshRasterizer::render<true, true, true, false>(float);
extern template void MeshRasterizer::render<true, false, true, false>(float);
extern template void MeshRasterizer::render<false, true, true, false>(float);
extern template void MeshRasterizer::render3_cpu<true, false, true, false>();
extern template void MeshRasterizer::render3_cpu<false, false, false, true>();
extern template void MeshRasterizer::render3<true, false, true, false>();
extern template void MeshRasterizer::render3<false, false, false, true>();
