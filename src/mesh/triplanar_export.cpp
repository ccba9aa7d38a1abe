// Meshes displaced by three maps: MeshRasterizer_RenderMeshWithTriplanarDisplacement.
#include "mesh/device_mesh.hpp"
#include "mesh/mesh_checks.hpp"
#include "mesh/mesh_rasterizer.hpp"
#include "mesh/triplanar_displacement.hpp"
#include "resampling/box.hpp"
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/host_record.hpp"
#include "runtime/queue_handle.hpp"

#include <orvo/mesh.h>

namespace {
// Each thread has its own copy, set from default_host_callbacks(); the same object goes to
// run_guarded and to the MeshRasterizer, so both use one set of callbacks.
thread_local HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy

using namespace mesh_rasterizer;

// Uploads the mesh and moves its vertices by the three maps into grid pixels. It then rasterizes
// the mesh into the caller's heights. When supersampling, the heights are rasterized on an
// upsampled grid and downsampled back onto heights.
void render_displaced(QueueHandle handle, const Mesh& mesh, float* heights, float* map_xy, float* map_xz,
                      float* map_yz, Parameters* record, Parameters& p, const HostCallbacks* callbacks) {
    sycl::queue& queue = *queue_from_handle(handle);
    DeviceMesh device_mesh = upload_mesh(mesh, queue);
    auto& [vertices, triangles] = device_mesh;
    // Taken before any doubling, so the maps, heights and ids are wrapped at the caller's grid
    // size.
    const sycl::range<2> grid = grid_range(p);
    {
        usm_ptr<float, 2> xy(grid, queue, map_xy, false, true);
        usm_ptr<float, 2> xz(grid, queue, map_xz, false, true);
        usm_ptr<float, 2> yz(grid, queue, map_yz, false, true);
        const bool supersample = p.supersample != 0;
        // Doubling here, before the vertex kernel reads p, makes Setup.map_scale equal map columns
        // over the doubled width. Example: width 512 doubled to 1024 gives map_scale 0.5 and a
        // span of 512 columns, so vertex x 0.5 samples column 255.5 and lands at pixel 512 of the
        // doubled grid.
        if (supersample) double_record_size(record, p);
        // The caller has already checked that normals is non-null whenever vertex_count is
        // non-zero; const_cast only fits the read-only mesh array to usm_ptr's pointer type.
        usm_ptr<Vector, 1> normals(sycl::range<1>(mesh.vertex_count), queue, const_cast<Vector*>(mesh.normals), false,
                                   true);
        // A non-zero displacement_mode picks the horizontal push along the normal's x–y part; zero
        // pushes along the full normal.
        if (p.displacement_mode != 0) {
            MeshRasterizer::process_vertices_with_displacement<true>(vertices, normals, xy, xz, yz, queue, p);
        } else {
            MeshRasterizer::process_vertices_with_displacement<false>(vertices, normals, xy, xz, yz, queue, p);
        }
    }
    usm_ptr<float, 2> height_array(grid, queue, heights, true, true);
    // Has no host memory behind it; it is only handed to the rasterizer.
    usm_ptr<float, 2> id_array(grid, queue, nullptr, false, true);
    const bool supersample = p.supersample != 0;
    if (supersample) {
        // Unties the original-size array from heights before it is replaced, so only the
        // downsampled array is tied to heights.
        height_array.state->host = nullptr;
        height_array = resampling::upsample_box(height_array);
    }
    {
        MeshRasterizer rasterizer(handle, height_array, id_array, p, vertices, triangles, false, callbacks,
                                  file_callbacks);
        // A CPU device takes the render3_cpu form; any other device runs the render3 kernels with
        // the same flags.
        if (queue.get_device().is_cpu()) {
            rasterizer.render3_cpu<true, false, true, false>();
        } else {
            rasterizer.render3<true, false, true, false>();
        }
        if (supersample) {
            height_array = resampling::downsample_box(height_array);
            // Ties the result back to the caller's heights array.
            height_array.state->host = heights;
        }
    }
    // Releases both grids here, ids first, while still inside the guarded call.
    id_array = usm_ptr<float, 2>();
    height_array = usm_ptr<float, 2>();
}

}  // namespace

// One work item per vertex overwrites that vertex in place with its displaced position. The fourth
// word of each vertex is kept.
template <bool Horizontal>
void MeshRasterizer::process_vertices_with_displacement(usm_ptr<Vector, 1>& vertices, usm_ptr<Vector, 1>& normals,
                                                        usm_ptr<float, 2>& map_xy, usm_ptr<float, 2>& map_xz,
                                                        usm_ptr<float, 2>& map_yz, sycl::queue& queue,
                                                        const Parameters& params) {
    const std::size_t count = vertices.state->range.size();
    // An empty mesh submits no kernel.
    if (count == 0) return;
    // The range is (rows, columns), so map[1] is the column count used for the scale.
    const sycl::range<2> map = map_xy.state->range;
    const triplanar::Setup setup{static_cast<float>(map[1]) / static_cast<float>(params.width),
                                 static_cast<float>(params.width),
                                 static_cast<float>(params.height),
                                 1.0f / params.height_scale,
                                 params.displacement_bias,
                                 params.displacement_scale,
                                 static_cast<std::int64_t>(map[1]),
                                 static_cast<std::int64_t>(map[0])};
    // Plain pointers are copied out so that the kernel lambda captures only pointers and the Setup
    // value.
    Vector* vertex = vertices.state->data;
    const Vector* normal = normals.state->data;
    const float* xy = map_xy.state->data;
    const float* xz = map_xz.state->data;
    const float* yz = map_yz.state->data;
    queue.parallel_for(sycl::range<1>(count), [=](sycl::item<1> item) {
        const std::size_t i = item[0];
        const Vector v = vertex[i], n = normal[i];
        const triplanar::Vec3 moved = triplanar::displaced_vertex<Horizontal>(
            triplanar::Vec3(v.x, v.y, v.z), triplanar::Vec3(n.x, n.y, n.z), xy, xz, yz, setup);
        vertex[i] = Vector{moved.x(), moved.y(), moved.z(), v.unused};
    });
}

// Explicit instantiations of both modes, since the template is defined only in this file.
template void MeshRasterizer::process_vertices_with_displacement<true>(usm_ptr<Vector, 1>&, usm_ptr<Vector, 1>&,
                                                                       usm_ptr<float, 2>&, usm_ptr<float, 2>&,
                                                                       usm_ptr<float, 2>&, sycl::queue&,
                                                                       const Parameters&);
template void MeshRasterizer::process_vertices_with_displacement<false>(usm_ptr<Vector, 1>&, usm_ptr<Vector, 1>&,
                                                                        usm_ptr<float, 2>&, usm_ptr<float, 2>&,
                                                                        usm_ptr<float, 2>&, sycl::queue&,
                                                                        const Parameters&);

// Reports failure through the returned status and never throws.
ORVO_API ExportStatus MeshRasterizer_RenderMeshWithTriplanarDisplacement(QueueHandle queue,
                                                                         const MeshRasterizerMesh* mesh,
                                                                         float* heights, float* map_xy,
                                                                         float* map_xz, float* map_yz,
                                                                         MeshRasterizerParameters* params,
                                                                         const HostCallbacks* callbacks) noexcept {
    // Requests the kernels cannot run are refused before anything is announced.
    if (queue == nullptr || mesh == nullptr || heights == nullptr || map_xy == nullptr || map_xz == nullptr ||
        map_yz == nullptr || params == nullptr) {
        return ORVO_STATUS_FAILURE;
    }
    // Both records are copied once; later checks and the render work on these copies.
    const Mesh m = read_host_record(mesh);
    Parameters p = read_host_record(params);
    // Normals may be null only for a mesh without vertices.
    if (!accepts_mesh_arrays(m) || (m.normals == nullptr && m.vertex_count != 0) || !accepts_grid(p) ||
        !accepts_height_scale(p.height_scale)) {
        return ORVO_STATUS_FAILURE;
    }
    // The lambda captures by reference, which holds because run_guarded runs it before this
    // function returns.
    return run_guarded(queue, triplanar_estimate(p, m.vertex_count, m.triangle_count), callbacks, file_callbacks,
                       [&] { render_displaced(queue, m, heights, map_xy, map_xz, map_yz, params, p, callbacks); });
}
