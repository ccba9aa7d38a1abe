#include "export_row.hpp"

#include <array>
#include <cstdint>

namespace {

// 256 vertices (the read-only array of 32 x 32 floats, four a vertex) on a 16 x 16 lattice of
// triangles. The triangles are constant data: read-only memory too.
constexpr int lattice = 16;

constexpr auto lattice_triangles() {
    std::array<MeshRasterizerTriangle, 2 * (lattice - 1) * (lattice - 1)> t{};
    std::size_t k = 0;
    for (std::uint32_t y = 0; y + 1 < lattice; ++y)
        for (std::uint32_t x = 0; x + 1 < lattice; ++x) {
            const std::uint32_t i = y * lattice + x;
            t[k++] = {{i, i + 1, i + lattice}, 0};
            t[k++] = {{i + 1, i + lattice + 1, i + lattice}, 0};
        }
    return t;
}

constexpr auto triangles = lattice_triangles();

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
            MeshRasterizerMesh mesh{};
            mesh.vertices = reinterpret_cast<const MeshRasterizerVector*>(a[0]);
            mesh.vertex_count = lattice * lattice;
            mesh.triangles = triangles.data();
            mesh.triangle_count = static_cast<std::uint32_t>(triangles.size());
            MeshRasterizerParameters p{};
            p.width = p.height = 32;
            p.height_scale = 1.0f;
            p.rotation_z = 15.0f;
            p.zoom = 1.0f;
            return fn(queue, &mesh, a[1], a[2], &p, callbacks);
        },
}};

}  // namespace
