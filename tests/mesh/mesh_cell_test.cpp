// The per-cell arithmetic of the triangle rasterizers, the rotation, the host checks and the
// estimates.
#include "float_bits.hpp"
#include "mesh/mesh_checks.hpp"
#include "mesh/triangle_cell.hpp"
#include "mesh/vertex_transform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace mesh_rasterizer;

// The weights belong to the triangle grown by 1.005 about its centroid, the heights to the
// corners: a point just outside the exact triangle is still inside, and at a corner of the
// grown triangle the result is that corner's own height.
TEST(MeshCell, DepthUsesTheGrownTriangleWithTheCornersHeights) {
    const Point2 a{0, 0}, b{30, 0}, c{0, 30};
    const float za = 1.0f, zb = 4.0f, zc = 7.0f;
    // Centroid (10, 10): the grown corner A lies at 10 + 1.005 (0 − 10) = −0.05.
    EXPECT_NEAR(interpolate_triangle_depth(a, za, b, zb, c, zc, {-0.04f, -0.04f}), za, 0.005f);
    EXPECT_EQ(interpolate_triangle_depth(a, za, b, zb, c, zc, {-0.06f, -0.06f}), outside_depth);
    // Inside, the weights of the grown triangle differ from those of the plane through the corners.
    const Point2 p{10.5f, 5.5f};
    const float plane = za + (zb - za) * p.x / 30.0f + (zc - za) * p.y / 30.0f;
    const float grown = interpolate_triangle_depth(a, za, b, zb, c, zc, p);
    EXPECT_NE(float_bits(grown), float_bits(plane));
    EXPECT_NEAR(grown, plane, 0.05f);
    // The documented order of operations, written out.
    const float m = ((0.0f + 30.0f) + 0.0f) * 0.33333334f;
    const float ax = m + 1.005f * (0.0f - m), bx = m + 1.005f * (30.0f - m), cy = m + 1.005f * (30.0f - m);
    const Point2 ga{ax, ax}, e{ax - ax, cy - ax}, f{bx - ax, ax - ax}, g{p.x - ax, p.y - ax};
    const float d00 = e.x * e.x + e.y * e.y, d01 = e.x * f.x + e.y * f.y, d11 = f.x * f.x + f.y * f.y;
    const float d02 = e.x * g.x + e.y * g.y, d12 = f.x * g.x + f.y * g.y;
    const float q = 1.0f / (d00 * d11 - d01 * d01);
    const float u = (d11 * d02 - d01 * d12) * q, v = (d00 * d12 - d01 * d02) * q, w = 1.0f - (u + v);
    EXPECT_TRUE(same_bits(w * za + (u * zc + v * zb), grown));
    (void)ga;
}

TEST(MeshCell, DegenerateAndNotANumberTrianglesAreOutside) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(interpolate_triangle_depth({0, 0}, 1, {1, 1}, 1, {2, 2}, 1, {1, 1}), outside_depth);
    EXPECT_EQ(interpolate_triangle_depth({nan, 0}, 1, {1, 0}, 1, {0, 1}, 1, {0.2f, 0.2f}), outside_depth);
}

TEST(MeshCell, RandomIdsAreTheSeededDraw) {
    // 0 starts from 2721387330; the draws lie in [0, 1] and differ between triangles.
    std::uint32_t s = 2721387330u;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    EXPECT_TRUE(same_bits(static_cast<float>(s * 625341313u - 1u) * 2.3283064e-10f, triangle_random_id(0)));
    EXPECT_NE(triangle_random_id(1), triangle_random_id(2));
    for (std::uint32_t t : {1u, 77u, 0xFFFFFFFFu}) {
        EXPECT_GE(triangle_random_id(t), 0.0f);
        EXPECT_LE(triangle_random_id(t), 1.0f);
    }
}

TriangleCorners corners(Point2 a, Point2 b, Point2 c) { return {{a, b, c}, {0, 0, 0}}; }

// Floor-to-ceiling boxes against the cap of 2^28 cells of the height rasterizer, in 64 bits: a
// box of 2^32 cells or more is not drawn rather than wrapping to a small count, and non-finite
// corners are defined. The colour rasterizer has no cap of its own: it draws every box that its
// 32-bit counts hold, among them boxes the height rasterizer refuses.
TEST(MeshCell, CountedCellsAgainstTheCap) {
    const std::uint64_t cap = cell_cap(default_max_side);
    EXPECT_EQ(cap, 268435456u);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        TriangleCorners c;
        std::uint32_t cells, colour_cells;
    };
    const Case cases[] = {
        {corners({0.5f, 0.5f}, {2.5f, 0.5f}, {0.5f, 1.5f}), 4u * 3u, 4u * 3u},  // floor 0 .. ceil 3, 0 .. 2
        {corners({0, 0}, {16383, 0}, {0, 16382}), 16384u * 16383u, 16384u * 16383u},
        {corners({0, 0}, {16383, 0}, {0, 16383}), 0u, 16384u * 16384u},
        {corners({0, 0}, {65534, 0}, {0, 65534}), 0u, 65535u * 65535u},
        {corners({0, 0}, {65536, 0}, {0, 65535}), 0u, 0u},  // 2^32 + 2^16 cells: 2^16 in 32 bits
        {corners({-1e9f, 0}, {1e9f, 0}, {0, 1}), 0u, 4000000002u},  // 2 · 10^9 + 1 columns, 2 rows
        {corners({0, 0}, {inf, 0}, {0, 1}), 0u, 0u},
        {corners({nan, nan}, {nan, nan}, {nan, nan}), 1u, 1u},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(counted_cells(k.c, cap), k.cells);
        EXPECT_EQ(counted_cells(k.c, largest_cap), k.colour_cells);
    }
    // The walk starts at the truncated corner, in rows as wide as the truncated box.
    const CellWalk walk = cell_walk(corners({-0.5f, 2.7f}, {3.9f, 4.0f}, {1.0f, 3.0f}));
    EXPECT_EQ(walk.x0, 0);
    EXPECT_EQ(walk.y0, 2);
    EXPECT_EQ(walk.columns, 4);
    EXPECT_EQ(walk.column_of(5), 1);
    EXPECT_EQ(walk.row_of(5), 3);
}

// One angle alone turns about one axis: rows (1,0,0),(0,c,s),(0,−s,c) for a; (c,0,−s),(0,1,0),
// (s,0,c) for b; (c,s,0),(−s,c,0),(0,0,1) for c.
TEST(MeshTransform, RotationAboutEachAxis) {
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const float degrees = 0.5f / 0.008726646f * 0.5f;  // 0.5 radians
    struct Case {
        Matrix4 m;
        Matrix4 expected;
    };
    const Case cases[] = {
        {euler_rotation_matrix(degrees, 0, 0), {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}},
        {euler_rotation_matrix(0, degrees, 0), {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}},
        {euler_rotation_matrix(0, 0, degrees), {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const Case& k : cases)
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(k.m[i], k.expected[i], 2e-6f) << i;
    const Matrix4 identity = euler_rotation_matrix(0, 0, 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(identity[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

// The box twice as long in x as in y on a square grid: x decides the fit, and the centre goes
// to the grid's middle at height 0.5.
TEST(MeshTransform, PlacementFitsTheTightestExtent) {
    Parameters p{};
    p.width = p.height = 100;
    p.height_scale = 1.0f;
    p.zoom = 1.0f;
    const Placement k = placement_of({0, 2, 0, 1, 0, 0}, p);  // flat in z: z drops out
    EXPECT_EQ(k.s, 50.0f);
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Vector corner = place_vertex({2, 1, 0, 0}, m, k);
    EXPECT_EQ(corner.x, 100.0f);
    EXPECT_EQ(corner.y, 75.0f);
    EXPECT_EQ(corner.z, 0.5f);
}

TEST(MeshChecks, RefusedRecordsAndBadIndices) {
    Parameters p{};
    p.width = p.height = 8;
    EXPECT_TRUE(accepts_grid(p));
    p.supersample = 1;
    p.width = largest_supersampled_side;
    EXPECT_TRUE(accepts_grid(p));
    p.width = largest_supersampled_side + 1;
    EXPECT_FALSE(accepts_grid(p));
    p.supersample = 0;
    EXPECT_TRUE(accepts_grid(p));
    p.height = 0;
    EXPECT_FALSE(accepts_grid(p));
    for (float s : {0.0f, -0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_FALSE(accepts_height_scale(s)) << s;
    EXPECT_TRUE(accepts_height_scale(-0.5f));

    // Triangles at a 4-byte offset: read as plain words.
    std::vector<std::uint32_t> words(1 + 8, 0);
    Mesh mesh{};
    mesh.vertex_count = 3;
    mesh.triangle_count = 2;
    mesh.triangles = reinterpret_cast<const Triangle*>(words.data() + 1);
    words[1 + 4 + 2] = 3;  // second triangle, third index
    EXPECT_THROW(check_vertex_indices(mesh), std::invalid_argument);
    words[1 + 4 + 2] = 2;
    EXPECT_NO_THROW(check_vertex_indices(mesh));
    EXPECT_FALSE(accepts_mesh_arrays(mesh));  // no vertex array for 3 vertices
}

TEST(MeshChecks, EstimatesIn64Bits) {
    Parameters p{};
    p.width = 100;
    p.height = 50;
    EXPECT_EQ(render_mesh_estimate(p, 7, 9).bytes, 5000 * 16 + 16 * 7 + 16 * 9);
    p.supersample = 1;
    EXPECT_EQ(render_mesh_estimate(p, 7, 9).bytes, 5000 * 52 + 16 * 7 + 16 * 9);
    EXPECT_EQ(tangent_space_estimate(p, 7, 9).bytes, 5000 * 52 + 16 * 16);
    EXPECT_EQ(triplanar_estimate(p, 7, 9).bytes, 32 * 7 + 12 * 5000 + 16 * 9 + 5000 * 16);
    p.point_count = 11;
    EXPECT_EQ(point_cloud_estimate(p, true).bytes, 5000 * 8 + 32 * 11 + 16);
    p.width = p.height = largest_supersampled_side;
    EXPECT_EQ(render_mesh_estimate(p, 0, 0).refusal, ORVO_STATUS_INSUFFICIENT_MEMORY);
    p.width = 0;
    EXPECT_EQ(render_mesh_estimate(p, 0, 0).refusal, ORVO_STATUS_FAILURE);
}

}  // namespace
