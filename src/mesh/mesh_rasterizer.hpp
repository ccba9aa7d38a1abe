// The object every mesh export builds: the queue, a copy of the settings record, the output
// grids as device arrays, the export's vertex and triangle arrays, and the rasterizers.
#pragma once

#include "mesh/mesh_records.hpp"
#include "runtime/simulation_base.hpp"
#include "runtime/usm_ptr.hpp"

#include <sycl/sycl.hpp>

#include <array>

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
