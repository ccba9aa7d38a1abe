// Delaunay triangulation of a 2-D point set by a sweep hull, on the host in double precision.
//
// A seed triangle is chosen near the middle of the points; the other points are added in order of
// increasing distance from its circumcentre, each joined to the part of the convex hull it sees,
// and illegal edges are flipped after every new triangle. The whole work happens in the
// constructor; the result is `triangles` (three point indices per triangle, corners running so
// that the orientation value of `delaunay::orientation` is positive), the half-edge adjacency
// `halfedges` and the final hull.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/huge_page_allocator.hpp"

namespace delaunay {

using index_t = std::uint64_t;
inline constexpr index_t invalid_index = ~index_t{0};

// The triangulation's arrays: n or 6n entries filled once, on huge pages where the system has them.
template <class T>
using large_vector = std::vector<T, HugePageAllocator<T>>;

struct Point {
    double x, y;
};

// (q.y − p.y)·(r.x − q.x) − (q.x − p.x)·(r.y − q.y): negative when p sees the hull edge q → r
// from outside, positive for the corners of a stored triangle.
inline double orientation(Point p, Point q, Point r) noexcept {
    return (q.y - p.y) * (r.x - q.x) - (q.x - p.x) * (r.y - q.y);
}

// True when p lies strictly inside the circle through a, b and c (a triangle of positive
// orientation); a point on the circle is not inside.
inline bool in_circle(Point a, Point b, Point c, Point p) noexcept {
    const double dx = a.x - p.x, dy = a.y - p.y;
    const double ex = b.x - p.x, ey = b.y - p.y;
    const double fx = c.x - p.x, fy = c.y - p.y;
    const double ap = dx * dx + dy * dy;
    const double bp = ex * ex + ey * ey;
    const double cp = fx * fx + fy * fy;
    return dx * (ey * cp - bp * fy) - dy * (ex * cp - bp * fx) + ap * (ex * fy - ey * fx) < 0.0;
}

}  // namespace delaunay

class DelaunayTriangulation {
public:
    using index_t = delaunay::index_t;
    static constexpr index_t invalid_index = delaunay::invalid_index;

    // Triangulates the points (coordinates[2i], coordinates[2i + 1]); a trailing odd value is
    // ignored. The sequence must stay alive and unchanged while the object is used. Throws
    // std::runtime_error "not triangulation" when no seed triangle exists (fewer than three
    // distinct points, or all on one line) and std::invalid_argument when a coordinate is not
    // finite.
    explicit DelaunayTriangulation(const std::vector<double>& coordinates);

    const std::vector<double>& coordinates;
    delaunay::large_vector<index_t> triangles;
    delaunay::large_vector<index_t> halfedges;
    delaunay::large_vector<index_t> hull_prev;
    delaunay::large_vector<index_t> hull_next;
    delaunay::large_vector<index_t> hull_triangle;
    index_t hull_start = invalid_index;

    // Twice the signed area enclosed by the hull, summed once around it from `hull_start`.
    double hull_area() const;

private:
    std::vector<index_t> angle_buckets;
    double centre_x = 0.0, centre_y = 0.0;
    index_t bucket_count = 0;
    std::vector<index_t> edge_stack;
    // During construction the points are numbered in their order of insertion, their positions
    // copied in that order (the walk and the flips then read memory in sequence); the indices are
    // mapped back to the caller's numbering at the end.
    delaunay::large_vector<delaunay::Point> inserted;

    delaunay::Point point(index_t i) const noexcept { return inserted[i]; }
    void number_as_given(const delaunay::large_vector<index_t>& ids);
    index_t bucket_key(delaunay::Point p) const noexcept;
    index_t add_triangle(index_t i0, index_t i1, index_t i2, index_t a, index_t b, index_t c);
    void link_halfedges(index_t a, index_t b);
    index_t legalize_edge(index_t a);
};
