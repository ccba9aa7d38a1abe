/*
 * Registers the MeshRasterizer_RenderMeshWithTriplanarDisplacement row on a 32 x 32 grid. The
 * lattice mesh takes its vertices and normals from two read-only arrays, and the export writes
 * into heights while reading three maps, of which only the first holds terrain.
 */
#include "export_row.hpp"
#include "mesh_lattice.hpp"

// Named after the file: the rows share translation units in unity builds.
namespace fault_rows_mesh_triplanar {

const fault_suite::Row row{{
    .name = "MeshRasterizer_RenderMeshWithTriplanarDisplacement",
    .width = 32,
    .height = 32,
    .arrays = {{"vertices", fault_suite::Access::read_only},
               {"normals", fault_suite::Access::read_only},
               {"heights", fault_suite::Access::read_write},
               {"map_xy", fault_suite::Access::read_only, fault_suite::Content::terrain},
               {"map_xz", fault_suite::Access::read_only},
               {"map_yz", fault_suite::Access::read_only}},
    .cancelling = fault_suite::Cancelling::never_asks,
    .call =
        [](QueueHandle queue, float* const* a, const HostCallbacks* callbacks) {
            static const auto fn =
                fault_suite::library_export<decltype(&::MeshRasterizer_RenderMeshWithTriplanarDisplacement)>(
                    "MeshRasterizer_RenderMeshWithTriplanarDisplacement");
            // The second array fills the mesh's normals pointer, so the call passes the arrays
            // from a[2] on.
            const MeshRasterizerMesh mesh = fault_suite::lattice_mesh(a[0], a[1]);
            MeshRasterizerParameters p{};
            p.width = p.height = 32;
            p.height_scale = 1.0f;
            p.displacement_scale = 0.01f;
            p.supersample = 1;  // four kernels: the later-kernel faults have one to hit
            // Heights come first, then the xy, xz and yz maps, in spec order.
            return fn(queue, &mesh, a[2], a[3], a[4], a[5], &p, callbacks);
        },
}};

}  // namespace fault_rows_mesh_triplanar
