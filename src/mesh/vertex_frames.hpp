// Per-vertex unit normals and tangents of a mesh, weighted by the corner angles of the faces
// around each vertex; made on the host for the tangent-space bake.
#pragma once

#include <sycl/sycl.hpp>

#include <cstdint>
#include <vector>

struct VertexFrames {
    std::vector<sycl::vec<float, 3>> normals;
    std::vector<sycl::vec<float, 3>> tangents;
};

// Vertices are three floats at a stride of four (the fourth is not read), triangles three vertex
// indices at a stride of four; every index must lie below vertex_count (triangles with another
// index are left out). The tangent of a face is the direction in its plane that advances one unit
// in x and none in y.
//
// A face without area or with an edge of zero length contributes nothing (its angles are not
// defined); a face standing upright (no change of height along x can be expressed in its plane)
// contributes its normal but no tangent. A vertex whose sums come to nothing gets the normal
// (0, 0, 1) and the tangent (1, 0, 0).
VertexFrames compute_vertex_normals_and_tangents(const float* vertex_words, std::uint64_t vertex_count,
                                                 const std::uint32_t* triangle_words, std::uint64_t triangle_count);
