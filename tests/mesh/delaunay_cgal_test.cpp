// The triangulation against CGAL's Delaunay_triangulation_2 on points in general position, where
// the Delaunay triangulation is unique: the same triangles, each with the same corners.
#include "mesh/delaunay_triangulation.hpp"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<std::uint64_t, Kernel>;
using Structure = CGAL::Triangulation_data_structure_2<VertexBase>;
using Triangulation = CGAL::Delaunay_triangulation_2<Kernel, Structure>;
using Corners = std::array<std::uint64_t, 3>;

// Sorts the three corner indices so a triangle compares equal whatever corner it starts from or
// which way it winds; the array is taken by value, so the caller's copy is unchanged.
Corners sorted(Corners c) {
    std::sort(c.begin(), c.end());
    return c;
}

TEST(DelaunayTriangulationAgainstCgal, SameTrianglesOnRandomPoints) {
    // Each size has its own fixed seed, so every run draws the same points.
    for (const auto& [n, seed] : {std::pair<std::size_t, unsigned>{50, 1}, {2000, 2}, {5000, 3}}) {
        std::mt19937_64 engine(seed);
        std::uniform_real_distribution<double> u(-300.0, 700.0);
        std::vector<double> coordinates(2 * n);
        for (double& v : coordinates) v = u(engine);

        const DelaunayTriangulation ours(coordinates);
        std::set<Corners> mine;
        // Each group of three entries in triangles holds one triangle's corners as point indices.
        for (std::size_t t = 0; t < ours.triangles.size(); t += 3)
            mine.insert(sorted({ours.triangles[t], ours.triangles[t + 1], ours.triangles[t + 2]}));

        std::vector<std::pair<Kernel::Point_2, std::uint64_t>> points;
        // Each CGAL vertex carries its point's index as info, so both triangulations are compared
        // by the same indices.
        for (std::uint64_t i = 0; i < n; ++i) points.emplace_back(Kernel::Point_2(coordinates[2 * i], coordinates[2 * i + 1]), i);
        Triangulation theirs(points.begin(), points.end());
        std::set<Corners> reference;
        // Only finite faces: CGAL's faces joining hull edges to its infinite vertex have no
        // counterpart in ours.
        for (auto f = theirs.finite_faces_begin(); f != theirs.finite_faces_end(); ++f)
            reference.insert(sorted({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()}));

        // Set equality checks the triangle count and every corner set; the point count names the
        // failing case.
        EXPECT_EQ(mine, reference) << n << " points";
    }
}

}  // namespace
