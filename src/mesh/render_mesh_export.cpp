// The host's mesh rasterization: MeshRasterizer_RenderMesh.
#include "mesh/device_mesh.hpp"
#include "mesh/mesh_checks.hpp"
#include "mesh/mesh_rasterizer.hpp"
#include "resampling/box.hpp"
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/host_record.hpp"
#include "runtime/queue_handle.hpp"

#include <orvo/mesh.h>


namespace {
// Each thread keeps its own copy, which is passed to run_guarded and to the rasterizer.
thread_local HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy

using namespace mesh_rasterizer;

// Uploads the mesh and wraps the host's grids. With supersampling it doubles the record and draws
// into box-upsampled grids, then box-downsamples them back before the host pointers are restored.
void render_mesh(QueueHandle handle, const Mesh& mesh, float* heights, float* ids, Parameters* record,
                 Parameters& p, const HostCallbacks* callbacks) {
    sycl::queue& queue = *queue_from_handle(handle);
    DeviceMesh device_mesh = upload_mesh(mesh, queue);
    auto& [vertices, triangles] = device_mesh;
    const sycl::range<2> grid = grid_range(p);
    usm_ptr<float, 2> height_array(grid, queue, heights, true, true);
    usm_ptr<float, 2> id_array(grid, queue, ids, true, true);
    // When supersampling, the host pointers are cleared before the grids are replaced. This keeps
    // the original-size arrays from being copied back over heights and ids; the downsampled grids
    // get the pointers back later.
    const bool supersample = p.supersample != 0;
    if (supersample) {
        double_record_size(record, p);
        height_array.state->host = nullptr;
        id_array.state->host = nullptr;
        height_array = resampling::upsample_box(height_array);
        id_array = resampling::upsample_box(id_array);
    }
    // Runs after any doubling, so the vertices are processed for the size of the grid actually
    // drawn.
    MeshRasterizer::process_vertices(vertices, queue, p);
    {
        MeshRasterizer rasterizer(handle, height_array, id_array, p, vertices, triangles, false, callbacks,
                                  file_callbacks);
        // Without an id grid, the form that writes no ids is drawn. Both forms take heights by
        // depth test.
        if (ids != nullptr) {
            rasterizer.render<true, true, true, false>(default_max_side);
        } else {
            rasterizer.render<true, false, true, false>(default_max_side);
        }
        // ids is downsampled and reattached only when the host gave an id grid.
        if (supersample) {
            height_array = resampling::downsample_box(height_array);
            height_array.state->host = heights;
            if (ids != nullptr) {
                id_array = resampling::downsample_box(id_array);
                id_array.state->host = ids;
            }
        }
    }
    // Released in this order: ids, heights, triangles, vertices; each copy-back waits.
    id_array = usm_ptr<float, 2>();
    height_array = usm_ptr<float, 2>();
}

}  // namespace

// params is passed on as record because supersampling doubles the host's record as well as p. That
// is also why p is not const here.
ORVO_API ExportStatus MeshRasterizer_RenderMesh(QueueHandle queue, const MeshRasterizerMesh* mesh, float* heights,
                                                float* ids, MeshRasterizerParameters* params,
                                                const HostCallbacks* callbacks) noexcept {
    // Requests the kernels cannot run are refused before anything is announced.
    if (queue == nullptr || mesh == nullptr || heights == nullptr || params == nullptr) return ORVO_STATUS_FAILURE;
    const Mesh m = read_host_record(mesh);
    Parameters p = read_host_record(params);
    // The mesh arrays, the grid and the height scale are all checked before run_guarded announces
    // any work.
    if (!accepts_mesh_arrays(m) || !accepts_grid(p) || !accepts_height_scale(p.height_scale)) {
        return ORVO_STATUS_FAILURE;
    }
    return run_guarded(queue, render_mesh_estimate(p, m.vertex_count, m.triangle_count), callbacks, file_callbacks,
                       [&] { render_mesh(queue, m, heights, ids, params, p, callbacks); });
}
