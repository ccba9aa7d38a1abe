// The triangles of the mesh rows: a lattice of 16 x 16 vertices (the vertex array is a read-only
// array of 32 x 32 floats, four a vertex), two triangles a quad, corners counter-clockwise on a
// grid whose rows run downwards. Constant data: read-only memory too.
#pragma once

#include <orvo.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace fault_suite {

inline constexpr int mesh_lattice = 16;

constexpr auto lattice_triangles() {
    std::array<MeshRasterizerTriangle, 2 * (mesh_lattice - 1) * (mesh_lattice - 1)> t{};
    std::size_t k = 0;
    for (std::uint32_t y = 0; y + 1 < mesh_lattice; ++y)
        for (std::uint32_t x = 0; x + 1 < mesh_lattice; ++x) {
            const std::uint32_t i = y * mesh_lattice + x;
            t[k++] = {{i, i + mesh_lattice, i + 1}, 0};
            t[k++] = {{i + 1, i + mesh_lattice, i + mesh_lattice + 1}, 0};
        }
    return t;
}

inline constexpr auto mesh_lattice_triangles = lattice_triangles();

// A mesh over the lattice's triangles with the vertices (and normals) of the given arrays.
inline MeshRasterizerMesh lattice_mesh(const float* vertices, const float* normals = nullptr) {
    MeshRasterizerMesh mesh{};
    mesh.vertices = reinterpret_cast<const MeshRasterizerVector*>(vertices);
    mesh.vertex_count = mesh_lattice * mesh_lattice;
    mesh.triangles = mesh_lattice_triangles.data();
    mesh.triangle_count = static_cast<std::uint32_t>(mesh_lattice_triangles.size());
    mesh.normals = reinterpret_cast<const MeshRasterizerVector*>(normals);
    return mesh;
}

}  // namespace fault_suite
