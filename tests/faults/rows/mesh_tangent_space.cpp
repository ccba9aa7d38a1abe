#include "export_row.hpp"
#include "mesh_lattice.hpp"

// Named after the file: the rows share translation units in unity builds.
namespace fault_rows_mesh_tangent_space {

// The bake runs on 16 x 32 cells, so that the lookup positions (two floats a cell) fit one array.
const fault_suite::Row row{{
    .name = "MeshRasterizer_ComputeTangentSpaceNormals",
    .width = 32,
    .height = 32,
    .arrays = {{"vertices", fault_suite::Access::read_only},
               {"heights", fault_suite::Access::read_only},
               {"normal_x", fault_suite::Access::written},
               {"normal_y", fault_suite::Access::written},
               {"normal_z", fault_suite::Access::written},
               {"lookup_positions", fault_suite::Access::written}},
    .cancelling = fault_suite::Cancelling::never_asks,
    .call =
        [](QueueHandle queue, float* const* a, const HostCallbacks* callbacks) {
            static const auto fn = fault_suite::library_export<decltype(&::MeshRasterizer_ComputeTangentSpaceNormals)>(
                "MeshRasterizer_ComputeTangentSpaceNormals");
            const MeshRasterizerMesh mesh = fault_suite::lattice_mesh(a[0]);
            MeshRasterizerParameters p{};
            p.width = 16;
            p.height = 32;
            p.height_scale = 1.0f;
            return fn(queue, &mesh, a[1], a[2], a[3], a[4], reinterpret_cast<MeshRasterizerLookupPosition*>(a[5]), &p,
                      callbacks);
        },
}};

}  // namespace fault_rows_mesh_tangent_space
