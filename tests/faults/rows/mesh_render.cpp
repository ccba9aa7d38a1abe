/*
 * Registers the MeshRasterizer_RenderMesh row, which builds the lattice mesh over the read-only
 * vertices array and draws it with rotation_z 15 into the heights and ids arrays of a 32 x 32
 * grid.
 */
#include "export_row.hpp"
#include "mesh_lattice.hpp"

// Named after the file: the rows share translation units in unity builds.
namespace fault_rows_mesh_render {

const fault_suite::Row row{{
    .name = "MeshRasterizer_RenderMesh",
    .width = 32,
    .height = 32,
    .arrays = {{"vertices", fault_suite::Access::read_only},
               {"heights", fault_suite::Access::read_write, fault_suite::Content::terrain},
               {"ids", fault_suite::Access::read_write}},
    .cancelling = fault_suite::Cancelling::never_asks,
    .call =
        [](QueueHandle queue, float* const* a, const HostCallbacks* callbacks) {
            static const auto fn =
                fault_suite::library_export<decltype(&::MeshRasterizer_RenderMesh)>("MeshRasterizer_RenderMesh");
            // The 1024 floats of a[0] are read as the 256 vertices, and since no normals are
            // given, the mesh's normals pointer is null.
            const MeshRasterizerMesh mesh = fault_suite::lattice_mesh(a[0]);
            MeshRasterizerParameters p{};
            p.width = p.height = 32;
            p.height_scale = 1.0f;
            p.rotation_z = 15.0f;
            p.zoom = 1.0f;
            return fn(queue, &mesh, a[1], a[2], &p, callbacks);
        },
}};

}  // namespace fault_rows_mesh_render
