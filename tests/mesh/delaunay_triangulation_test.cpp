// The sweep-hull triangulation: worked examples, refused inputs, and the properties of a Delaunay
// triangulation (Euler's count, empty circumcircles, consistent half-edges) on random, grid and
// duplicate-heavy point sets.
#include "mesh/delaunay_triangulation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using index_t = DelaunayTriangulation::index_t;
using CornerIndices = std::array<index_t, 3>;

std::vector<CornerIndices> triangles_of(const DelaunayTriangulation& d) {
    std::vector<CornerIndices> out;
    for (std::size_t t = 0; t + 2 < d.triangles.size(); t += 3)
        out.push_back({d.triangles[t], d.triangles[t + 1], d.triangles[t + 2]});
    return out;
}

delaunay::Point point_at(const std::vector<double>& c, index_t i) { return {c[2 * i], c[2 * i + 1]}; }

// Checks the structure and the Delaunay property; returns the number of distinct points used.
std::size_t check_triangulation(const DelaunayTriangulation& d, const std::vector<double>& c) {
    const std::size_t n = c.size() / 2;
    const auto tris = triangles_of(d);
    EXPECT_EQ(d.triangles.size(), d.halfedges.size());
    std::set<index_t> used;
    for (const CornerIndices& t : tris) {
        for (index_t v : t) {
            EXPECT_LT(v, n);
            used.insert(v);
        }
        EXPECT_GT(delaunay::orientation(point_at(c, t[0]), point_at(c, t[1]), point_at(c, t[2])), 0.0);
    }
    // Half-edges pair up with reversed ends.
    for (std::size_t e = 0; e < d.halfedges.size(); ++e) {
        const index_t o = d.halfedges[e];
        if (o == DelaunayTriangulation::invalid_index) continue;
        EXPECT_EQ(d.halfedges[o], e);
        const auto next = [](index_t h) { return h - h % 3 + (h + 1) % 3; };
        EXPECT_EQ(d.triangles[e], d.triangles[next(o)]);
        EXPECT_EQ(d.triangles[o], d.triangles[next(e)]);
    }
    // Euler: T = 2n − h − 2 over the points used, h counted around the final hull.
    std::size_t hull = 0;
    index_t h = d.hull_start;
    do {
        EXPECT_TRUE(used.count(h));
        EXPECT_EQ(d.hull_prev[d.hull_next[h]], h);
        h = d.hull_next[h];
        ++hull;
    } while (h != d.hull_start && hull <= n);
    EXPECT_EQ(tris.size(), 2 * used.size() - hull - 2);
    EXPECT_GT(d.hull_area(), 0.0);
    // No point strictly inside any circumcircle (a relative slack for rounding in random sets).
    for (const CornerIndices& t : tris) {
        const delaunay::Point a = point_at(c, t[0]), b = point_at(c, t[1]), cc = point_at(c, t[2]);
        for (index_t p : used) {
            if (p == t[0] || p == t[1] || p == t[2]) continue;
            const delaunay::Point q = point_at(c, p);
            const double dx = a.x - q.x, dy = a.y - q.y, ex = b.x - q.x, ey = b.y - q.y, fx = cc.x - q.x,
                         fy = cc.y - q.y;
            const double ap = dx * dx + dy * dy, bp = ex * ex + ey * ey, cp = fx * fx + fy * fy;
            const double value = dx * (ey * cp - bp * fy) - dy * (ex * cp - bp * fx) + ap * (ex * fy - ey * fx);
            const double scale = (ap + bp + cp) * (ap + bp + cp);
            EXPECT_GE(value, -1e-9 * scale) << "point " << p << " inside triangle " << t[0] << " " << t[1] << " " << t[2];
        }
    }
    return used.size();
}

TEST(DelaunayTriangulation, RefusesPointSetsWithoutASeedTriangle) {
    const std::vector<std::vector<double>> cases = {
        {},                                          // no points
        {3.0},                                       // half a point
        {1.0, 2.0},                                  // one point
        {1.0, 2.0, 4.0, 7.0},                        // two points
        {5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0},    // four copies of one point
        {0.0, 0.0, 1.0, 1.0, 2.0, 2.0, 5.0, 5.0},    // on one line
        {0.0, 3.0, 1.0, 3.0, 7.0, 3.0, 1.0, 3.0, 2}, // on one row, a duplicate and an odd tail
    };
    for (const auto& c : cases) {
        try {
            DelaunayTriangulation d(c);
            ADD_FAILURE() << "triangulated " << c.size() << " values";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "not triangulation");
        }
    }
    const std::vector<double> infinite = {0.0, 0.0, 1.0, 0.0, 0.0, 1.0 / 0.0};
    EXPECT_THROW(DelaunayTriangulation{infinite}, std::invalid_argument);
}

TEST(DelaunayTriangulation, WorkedExamples) {
    struct Case {
        const char* name;
        std::vector<double> coordinates;
        std::vector<CornerIndices> expected;
    };
    const double tiny = 1e-17;  // below 2^-52 from a seed point
    const std::vector<Case> cases = {
        {"three points", {1, 1, 3, 1, 2, 5}, {{2, 1, 0}}},
        {"odd length", {1, 1, 3, 1, 2, 5, 9}, {{2, 1, 0}}},
        // The fourth corner lies on the first triangle's circumcircle: no flip.
        {"square", {1, 1, 2, 1, 2, 2, 1, 2}, {{0, 2, 1}, {0, 3, 2}}},
        {"square and a copy", {1, 1, 2, 1, 2, 2, 1, 2, 2, 2}, {{0, 2, 1}, {0, 3, 2}}},
        {"near a seed", {1, 1, 3, 1, 2, 5, 1 + tiny, 1 - tiny}, {{2, 1, 0}}},
    };
    for (const Case& c : cases) {
        const DelaunayTriangulation d(c.coordinates);
        EXPECT_EQ(triangles_of(d), c.expected) << c.name;
        check_triangulation(d, c.coordinates);
    }
}

std::vector<double> random_points(std::size_t n, unsigned seed, double extent) {
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> u(0.0, extent);
    std::vector<double> c(2 * n);
    for (double& v : c) v = u(engine);
    return c;
}

TEST(DelaunayTriangulation, PropertiesOnRandomGridAndDuplicateHeavySets) {
    struct Case {
        const char* name;
        std::vector<double> coordinates;
        std::size_t distinct;
    };
    std::vector<Case> cases;
    cases.push_back({"random", random_points(400, 7, 1000.0), 400});
    cases.push_back({"random, narrow", random_points(300, 11, 1e-3), 300});
    std::vector<double> grid;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 13; ++x) {
            grid.push_back(x);
            grid.push_back(y);
        }
    cases.push_back({"grid", grid, 17 * 13});
    // Each of 60 positions four times, in shuffled order; half on whole numbers, so equal
    // distances to the centre are common.
    std::vector<double> duplicates;
    {
        const std::vector<double> base = random_points(30, 3, 50.0);
        std::vector<std::size_t> ids;
        for (std::size_t i = 0; i < 60; ++i)
            for (int k = 0; k < 4; ++k) ids.push_back(i);
        std::shuffle(ids.begin(), ids.end(), std::mt19937(5));
        for (std::size_t i : ids) {
            if (i < 30) {
                duplicates.push_back(base[2 * i]);
                duplicates.push_back(base[2 * i + 1]);
            } else {
                duplicates.push_back(static_cast<double>((i * 7) % 11));
                duplicates.push_back(static_cast<double>((i * 5) % 13));
            }
        }
    }
    cases.push_back({"duplicates", duplicates, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DelaunayTriangulation d(c.coordinates);
        const std::size_t used = check_triangulation(d, c.coordinates);
        if (c.distinct != 0) {
            EXPECT_EQ(used, c.distinct);
        }
        // The same input gives the same triangles again.
        EXPECT_EQ(DelaunayTriangulation(c.coordinates).triangles, d.triangles);
    }
}

// Of identical points the one with the lowest index is used.
TEST(DelaunayTriangulation, UsesTheFirstOfIdenticalPoints) {
    const std::vector<double> c = {0, 0, 10, 0, 0, 10, 10, 10, 3, 4, 7, 7, 3, 4, 3, 4};
    const DelaunayTriangulation d(c);
    const std::set<index_t> used(d.triangles.begin(), d.triangles.end());
    EXPECT_TRUE(used.count(4));
    EXPECT_FALSE(used.count(6));
    EXPECT_FALSE(used.count(7));
}

}  // namespace
