// Tangent-space normal maps of a mesh over a height grid: MeshRasterizer_ComputeTangentSpaceNormals.
#include "mesh/device_mesh.hpp"
#include "mesh/mesh_checks.hpp"
#include "mesh/mesh_rasterizer.hpp"
#include "mesh/vertex_frames.hpp"
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/host_record.hpp"
#include "runtime/queue_handle.hpp"

#include <orvo/mesh.h>

namespace {
// Each thread keeps its own copy, which is passed to run_guarded and to the rasterizer.
thread_local HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy

using namespace mesh_rasterizer;

// Builds a rasterizer over the host's heights with no id grid. Vertex normals and tangents are
// taken from the host's mesh arrays, and then the bake runs.
void bake(QueueHandle handle, const Mesh& mesh, const float* heights, float* normal_x, float* normal_y,
          float* normal_z, LookupPosition* lookup, const Parameters& p, const HostCallbacks* callbacks) {
    sycl::queue& queue = *queue_from_handle(handle);
    DeviceMesh device_mesh = upload_mesh(mesh, queue);
    auto& [vertices, triangles] = device_mesh;
    // The constructor takes a float*. The host's heights are never written, because the host
    // pointer is cleared on the next line.
    MeshRasterizer rasterizer(handle, const_cast<float*>(heights), nullptr, p, vertices, triangles, true, callbacks,
                              file_callbacks);
    // The heights are only read: never copied back into the host's array.
    rasterizer.heights.state->host = nullptr;
    // The frames come from the host's arrays, before compute_tangent_space_normals scales the
    // device vertices to pixels. So they use the mesh's own coordinates.
    VertexFrames frames = compute_vertex_normals_and_tangents(
        reinterpret_cast<const float*>(mesh.vertices), mesh.vertex_count,
        reinterpret_cast<const std::uint32_t*>(mesh.triangles), mesh.triangle_count);
    rasterizer.compute_tangent_space_normals(normal_x, normal_y, normal_z, lookup, frames.normals, frames.tangents);
}

}  // namespace

// Every pointer is required here, including all three normal grids and the lookup grid.
ORVO_API ExportStatus MeshRasterizer_ComputeTangentSpaceNormals(QueueHandle queue, const MeshRasterizerMesh* mesh,
                                                                const float* heights, float* normal_x,
                                                                float* normal_y, float* normal_z,
                                                                MeshRasterizerLookupPosition* lookup_positions,
                                                                MeshRasterizerParameters* params,
                                                                const HostCallbacks* callbacks) noexcept {
    // Requests the kernels cannot run are refused before anything is announced.
    if (queue == nullptr || mesh == nullptr || heights == nullptr || normal_x == nullptr || normal_y == nullptr ||
        normal_z == nullptr || lookup_positions == nullptr || params == nullptr) {
        return ORVO_STATUS_FAILURE;
    }
    const Mesh m = read_host_record(mesh);
    const Parameters p = read_host_record(params);
    // The mesh arrays, the grid and the height scale are all checked before run_guarded announces
    // any work.
    if (!accepts_mesh_arrays(m) || !accepts_grid(p) || !accepts_height_scale(p.height_scale)) {
        return ORVO_STATUS_FAILURE;
    }
    // The estimate depends on the grid and on the vertex and triangle counts.
    return run_guarded(queue, tangent_space_estimate(p, m.vertex_count, m.triangle_count), callbacks, file_callbacks,
                       [&] { bake(queue, m, heights, normal_x, normal_y, normal_z, lookup_positions, p, callbacks); });
}
