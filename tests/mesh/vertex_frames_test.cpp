// Per-vertex normals and tangents from the faces around each vertex.
#include "mesh/vertex_frames.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct MeshWords {
    std::vector<float> vertices;          // x, y, z, unused
    std::vector<std::uint32_t> triangles; // i0, i1, i2, unused
    void vertex(float x, float y, float z) { vertices.insert(vertices.end(), {x, y, z, 0.0f}); }
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) { triangles.insert(triangles.end(), {a, b, c, 0u}); }
    VertexFrames frames() const {
        return compute_vertex_normals_and_tangents(vertices.data(), vertices.size() / 4, triangles.data(),
                                                   triangles.size() / 4);
    }
};

void expect_unit(const sycl::vec<float, 3>& v, float x, float y, float z, const char* what) {
    const float l = std::sqrt(x * x + y * y + z * z);
    EXPECT_NEAR(v.x(), x / l, 1e-6f) << what;
    EXPECT_NEAR(v.y(), y / l, 1e-6f) << what;
    EXPECT_NEAR(v.z(), z / l, 1e-6f) << what;
}

// A square of two drawn triangles on the plane z = a·x + b: normals along (−a, 0, 1), tangents
// along (1, 0, a), at every vertex.
TEST(VertexFrames, PlanesGiveTheirNormalAndTangentEverywhere) {
    for (float a : {0.0f, 0.5f, -2.0f}) {
        MeshWords m;
        for (float y : {0.0f, 1.0f})
            for (float x : {0.0f, 1.0f}) m.vertex(x, y, a * x + 0.25f);
        m.triangle(0, 2, 1);  // corners counter-clockwise on a grid whose rows run downwards
        m.triangle(1, 2, 3);
        const VertexFrames f = m.frames();
        for (int v = 0; v < 4; ++v) {
            expect_unit(f.normals[v], -a, 0.0f, 1.0f, "normal");
            expect_unit(f.tangents[v], 1.0f, 0.0f, a, "tangent");
        }
    }
}

// Faces without area add nothing (their angles are not defined); an upright face adds its normal
// but no tangent; a vertex with nothing around it gets (0, 0, 1) and (1, 0, 0).
TEST(VertexFrames, DegenerateAndUprightFaces) {
    MeshWords m;
    m.vertex(0, 0, 0);   // 0
    m.vertex(0, 1, 0);   // 1
    m.vertex(1, 0, 0);   // 2
    m.vertex(3, 3, 1);   // 3: only in faces without area
    m.vertex(5, 0, 0);   // 4: only in an upright face
    m.vertex(5, 1, 0);   // 5
    m.vertex(5, 0, 1);   // 6
    m.vertex(9, 9, 9);   // 7: in no face
    m.vertex(6, 6, 2);   // 8: on the line through 0 and 3 (x = y = 3z)
    m.triangle(0, 1, 2);  // a flat face
    m.triangle(0, 3, 3);  // an edge of zero length
    m.triangle(0, 3, 8);  // three points on one line
    m.triangle(4, 5, 6);  // upright: the plane x = 5
    const VertexFrames f = m.frames();
    expect_unit(f.normals[0], 0, 0, 1, "normal of a vertex beside faces without area");
    expect_unit(f.tangents[0], 1, 0, 0, "tangent of a vertex beside faces without area");
    for (int v : {3, 7, 8}) {
        expect_unit(f.normals[v], 0, 0, 1, "normal of a vertex of no face with area");
        expect_unit(f.tangents[v], 1, 0, 0, "tangent of a vertex of no face with area");
    }
    for (int v : {4, 5, 6}) {
        EXPECT_NEAR(std::fabs(f.normals[v].x()), 1.0f, 1e-6f);
        expect_unit(f.tangents[v], 1, 0, 0, "tangent of an upright face");
    }
}

}  // namespace
