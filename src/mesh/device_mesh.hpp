// The host's mesh on the device as the mesh exports upload it.
#pragma once

#include "mesh/mesh_checks.hpp"
#include "mesh/mesh_records.hpp"
#include "runtime/usm_ptr.hpp"

#include <sycl/sycl.hpp>

namespace mesh_rasterizer {

// A private copy of the vertices (the exports rewrite them; the host's array is never changed)
// and the triangles, read in place on a host processor. Released triangles first, then vertices.
struct DeviceMesh {
    usm_ptr<Vector, 1> vertices;
    usm_ptr<Triangle, 1> triangles;
};

// Checks the vertex indices first (check_vertex_indices): a bad one throws before anything is
// uploaded.
inline DeviceMesh upload_mesh(const Mesh& mesh, sycl::queue& queue) {
    check_vertex_indices(mesh);
    return {usm_ptr<Vector, 1>(sycl::range<1>(mesh.vertex_count), queue, const_cast<Vector*>(mesh.vertices), false,
                               false),
            usm_ptr<Triangle, 1>(sycl::range<1>(mesh.triangle_count), queue, const_cast<Triangle*>(mesh.triangles),
                                 false, true)};
}

// The (rows, columns) of the record's grid.
inline sycl::range<2> grid_range(const Parameters& p) {
    return {static_cast<std::size_t>(p.height), static_cast<std::size_t>(p.width)};
}

}  // namespace mesh_rasterizer
