#include "mesh/delaunay_triangulation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace delaunay {

namespace {

constexpr double largest = std::numeric_limits<double>::max();
constexpr double epsilon = 2.220446049250313e-16;  // 2^-52, an absolute tolerance

double squared_distance(Point p, Point q) noexcept {
    const double dx = p.x - q.x, dy = p.y - q.y;
    return dx * dx + dy * dy;
}

bool sees(Point p, Point q, Point r) noexcept { return orientation(p, q, r) < 0.0; }

bool near_equal(Point p, Point q) noexcept {
    return std::fabs(p.x - q.x) <= epsilon && std::fabs(p.y - q.y) <= epsilon;
}

// The offset of the circumcentre of (a, b, c) from a, and its squared length; the squared length
// is the largest double when the triangle has no circumcircle.
struct Circumcircle {
    double x = 0.0, y = 0.0, radius_squared = largest;
};

Circumcircle circumcircle(Point a, Point b, Point c) noexcept {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double ex = c.x - a.x, ey = c.y - a.y;
    const double bl = dx * dx + dy * dy;
    const double cl = ex * ex + ey * ey;
    const double det = dx * ey - dy * ex;
    if (bl <= 0.0 || cl <= 0.0 || det == 0.0) return {};
    const double x = (ey * bl - dy * cl) * 0.5 / det;
    const double y = (dx * cl - ex * bl) * 0.5 / det;
    return {x, y, x * x + y * y};
}

// The point indices 0 … n − 1 in order of increasing squared distance to the centre; equal
// distances are ordered by x, then y, then the index (so identical points keep their input order
// and the lowest index among them is the one used). The distances are first spread over n / 2
// buckets by a scale that keeps their order (a larger distance never lands in a lower bucket,
// equal ones share a bucket); each bucket, a few points on average, is then sorted by the full
// order. Distances are computed again where needed rather than stored.
large_vector<index_t> insertion_order(const std::vector<double>& coordinates, index_t n, Point centre) {
    const auto given = [&](index_t i) { return Point{coordinates[2 * i], coordinates[2 * i + 1]}; };
    const auto distance = [&](index_t i) { return squared_distance(given(i), centre); };
    double farthest = 0.0;
    for (index_t i = 0; i < n; ++i) farthest = std::max(farthest, distance(i));
    const index_t buckets = n / 2 + 1;
    double scale = static_cast<double>(buckets) / farthest;
    if (!std::isfinite(scale)) scale = 0.0;  // distances beyond the doubles: one bucket for all
    const auto bucket = [&](index_t i) {
        const double b = distance(i) * scale;
        return b < static_cast<double>(buckets - 1) ? static_cast<index_t>(b) : buckets - 1;
    };
    large_vector<index_t> start(buckets + 1, 0);
    for (index_t i = 0; i < n; ++i) ++start[bucket(i) + 1];
    for (index_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    large_vector<index_t> ids(n);
    for (index_t i = 0; i < n; ++i) ids[start[bucket(i)]++] = i;
    const auto before = [&](index_t a, index_t b) {
        const double da = distance(a), db = distance(b);
        if (da != db) return da < db;
        const Point pa = given(a), pb = given(b);
        if (pa.x != pb.x) return pa.x < pb.x;
        if (pa.y != pb.y) return pa.y < pb.y;
        return a < b;
    };
    // After the scatter, start[b] is the end of bucket b.
    for (index_t b = 0, first = 0; b < buckets; first = start[b++])
        if (start[b] - first > 1) std::sort(ids.begin() + first, ids.begin() + start[b], before);
    return ids;
}

}  // namespace

}  // namespace delaunay

using delaunay::Point;

DelaunayTriangulation::DelaunayTriangulation(const std::vector<double>& coordinates_in) : coordinates(coordinates_in) {
    using namespace delaunay;
    const index_t n = coordinates.size() / 2;
    // Infinite or NaN coordinates have no place in the sort and the geometric tests.
    for (index_t k = 0; k < 2 * n; ++k)
        if (!std::isfinite(coordinates[k])) throw std::invalid_argument("coordinates not finite");

    const auto given = [&](index_t i) { return Point{coordinates[2 * i], coordinates[2 * i + 1]}; };
    double min_x = largest, min_y = largest, max_x = -largest, max_y = -largest;
    for (index_t i = 0; i < n; ++i) {
        const Point p = given(i);
        if (p.x < min_x) min_x = p.x;
        if (p.y < min_y) min_y = p.y;
        if (p.x > max_x) max_x = p.x;
        if (p.y > max_y) max_y = p.y;
    }
    if (n == 0) throw std::runtime_error("not triangulation");
    const Point box_centre{(min_x + max_x) * 0.5, (min_y + max_y) * 0.5};

    // Seeds: the point nearest the box centre, its nearest distinct neighbour, and the point that
    // makes the smallest circumcircle with the two.
    index_t i0 = invalid_index, i1 = invalid_index, i2 = invalid_index;
    double best = largest;
    for (index_t i = 0; i < n; ++i) {
        const double d = squared_distance(box_centre, given(i));
        if (d < best) {
            i0 = i;
            best = d;
        }
    }
    // Every distance overflowed: fall back on the first point (the seeds below decide).
    if (i0 == invalid_index) i0 = 0;
    const Point p0 = given(i0);
    best = largest;
    for (index_t i = 0; i < n; ++i) {
        if (i == i0) continue;
        const double d = squared_distance(p0, given(i));
        if (d < best && d > 0.0) {
            i1 = i;
            best = d;
        }
    }
    if (i1 == invalid_index) throw std::runtime_error("not triangulation");
    best = largest;
    for (index_t i = 0; i < n; ++i) {
        if (i == i0 || i == i1) continue;
        const double r = circumcircle(p0, given(i1), given(i)).radius_squared;
        if (r < best) {
            i2 = i;
            best = r;
        }
    }
    if (best == largest) throw std::runtime_error("not triangulation");
    if (sees(p0, given(i1), given(i2))) std::swap(i1, i2);
    const Point p1 = given(i1), p2 = given(i2);
    const Circumcircle seed_circle = circumcircle(p0, p1, p2);
    centre_x = p0.x + seed_circle.x;
    centre_y = p0.y + seed_circle.y;
    const Point centre{centre_x, centre_y};

    // Insertion order, and the points renumbered in it.
    const large_vector<index_t> ids = insertion_order(coordinates, n, centre);
    inserted.reserve(n);
    const index_t seeds[3] = {i0, i1, i2};
    for (index_t k = 0; k < n; ++k) {
        inserted.push_back(given(ids[k]));
        if (ids[k] == seeds[0]) i0 = k;
        if (ids[k] == seeds[1]) i1 = k;
        if (ids[k] == seeds[2]) i2 = k;
    }

    bucket_count = static_cast<index_t>(std::llround(std::ceil(std::sqrt(static_cast<double>(n)))));
    angle_buckets.assign(bucket_count, invalid_index);
    hull_prev.assign(n, invalid_index);
    hull_next.assign(n, invalid_index);
    hull_triangle.assign(n, invalid_index);

    hull_start = i0;
    hull_next[i0] = i1;
    hull_prev[i2] = i1;
    hull_next[i1] = i2;
    hull_prev[i0] = i2;
    hull_next[i2] = i0;
    hull_prev[i1] = i0;
    hull_triangle[i0] = 0;
    hull_triangle[i1] = 1;
    hull_triangle[i2] = 2;
    angle_buckets[bucket_key(p0)] = i0;
    angle_buckets[bucket_key(p1)] = i1;
    angle_buckets[bucket_key(p2)] = i2;

    const index_t capacity = 3 * (n < 3 ? 1 : 2 * n - 5);
    triangles.reserve(capacity);
    halfedges.reserve(capacity);
    add_triangle(i0, i1, i2, invalid_index, invalid_index, invalid_index);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    Point prev{nan, nan};
    for (index_t k = 0; k < n; ++k) {
        const index_t i = k;
        const Point p = inserted[k];
        if (k > 0 && near_equal(p, prev)) continue;
        prev = p;
        if (near_equal(p, p0) || near_equal(p, p1) || near_equal(p, p2)) continue;

        // A hull point near p's pseudo-angle; then the first hull edge that p sees from there.
        index_t start = invalid_index;
        const index_t key = bucket_key(p);
        for (index_t j = 0; j < bucket_count; ++j) {
            const index_t candidate = angle_buckets[(key + j) % bucket_count];
            if (candidate != invalid_index && hull_next[candidate] != candidate) {
                start = candidate;
                break;
            }
        }
        start = start == invalid_index ? hull_start : hull_prev[start];
        index_t e = start;
        bool visible = true;
        while (!sees(p, point(e), point(hull_next[e]))) {
            e = hull_next[e];
            if (e == start) {
                visible = false;
                break;
            }
        }
        if (!visible) continue;

        index_t t = add_triangle(e, i, hull_next[e], invalid_index, invalid_index, hull_triangle[e]);
        hull_triangle[i] = legalize_edge(t + 2);
        hull_triangle[e] = t;

        // Forward along the hull while p sees the next edge too.
        index_t next = hull_next[e];
        for (index_t q = hull_next[next]; sees(p, point(next), point(q)); q = hull_next[next]) {
            t = add_triangle(next, i, q, hull_triangle[i], invalid_index, hull_triangle[next]);
            hull_triangle[i] = legalize_edge(t + 2);
            hull_next[next] = next;
            next = q;
        }
        // Backward, when the first visible edge was the start.
        if (e == start) {
            for (index_t q = hull_prev[e]; sees(p, point(q), point(e)); q = hull_prev[e]) {
                t = add_triangle(q, i, e, invalid_index, hull_triangle[e], hull_triangle[q]);
                legalize_edge(t + 2);
                hull_triangle[q] = t;
                hull_next[e] = e;
                e = q;
            }
        }

        hull_prev[i] = e;
        hull_start = e;
        hull_prev[next] = i;
        hull_next[e] = i;
        hull_next[i] = next;
        angle_buckets[bucket_key(p)] = i;
        angle_buckets[bucket_key(point(e))] = e;
    }
    number_as_given(ids);
}

void DelaunayTriangulation::number_as_given(const delaunay::large_vector<index_t>& ids) {
    const index_t n = ids.size();
    const auto given = [&](index_t k) { return k == invalid_index ? k : ids[k]; };
    for (index_t& v : triangles) v = ids[v];
    for (index_t& v : angle_buckets) v = given(v);
    // The hull arrays move to the caller's numbering one after the other through one spare array.
    delaunay::large_vector<index_t> spare(n);
    for (index_t k = 0; k < n; ++k) spare[ids[k]] = given(hull_prev[k]);
    hull_prev.swap(spare);
    for (index_t k = 0; k < n; ++k) spare[ids[k]] = given(hull_next[k]);
    hull_next.swap(spare);
    for (index_t k = 0; k < n; ++k) spare[ids[k]] = hull_triangle[k];
    hull_triangle.swap(spare);
    hull_start = ids[hull_start];
    inserted = {};
}

DelaunayTriangulation::index_t DelaunayTriangulation::bucket_key(Point p) const noexcept {
    const double dx = p.x - centre_x, dy = p.y - centre_y;
    const double r = dx / (std::fabs(dx) + std::fabs(dy));
    const double angle = dy > 0.0 ? 3.0 - r : 1.0 + r;  // a pseudo-angle in [0, 4)
    const double scaled = std::floor(static_cast<double>(bucket_count) * 0.25 * angle);
    // The circumcentre itself has no angle (0 / 0): it goes to the first bucket.
    if (!(scaled >= 0.0)) return 0;
    const index_t key = static_cast<index_t>(std::llround(scaled));
    return key >= bucket_count ? key % bucket_count : key;
}

DelaunayTriangulation::index_t DelaunayTriangulation::add_triangle(index_t i0, index_t i1, index_t i2, index_t a,
                                                                  index_t b, index_t c) {
    const index_t t = triangles.size();
    triangles.insert(triangles.end(), {i0, i1, i2});
    link_halfedges(t, a);
    link_halfedges(t + 1, b);
    link_halfedges(t + 2, c);
    return t;
}

void DelaunayTriangulation::link_halfedges(index_t a, index_t b) {
    const auto link = [this](index_t from, index_t to) {
        const index_t size = halfedges.size();
        if (from == size)
            halfedges.push_back(to);
        else if (from < size)
            halfedges[from] = to;
        else
            throw std::runtime_error("Cannot link edge");
    };
    link(a, b);
    if (b != invalid_index) link(b, a);
}

DelaunayTriangulation::index_t DelaunayTriangulation::legalize_edge(index_t a) {
    using delaunay::in_circle;
    // Corner c of a triangle is followed by next_corner[c] and preceded by previous_corner[c].
    static constexpr index_t next_corner[3] = {1, 2, 0}, previous_corner[3] = {2, 0, 1};
    // No array grows here (the stack aside): their elements are read through plain pointers.
    index_t* const tri = triangles.data();
    index_t* const opposite = halfedges.data();
    const delaunay::Point* const position = inserted.data();
    index_t depth = 0;
    index_t ar = 0;
    for (;;) {
        const index_t b = opposite[a];
        const index_t a_corner = a % 3, a0 = a - a_corner;
        ar = a0 + previous_corner[a_corner];
        const auto pop = [&] {
            if (depth == 0) return false;
            a = edge_stack[--depth];
            return true;
        };
        if (b == invalid_index) {
            if (pop()) continue;
            break;
        }
        const index_t b_corner = b % 3, b0 = b - b_corner;
        const index_t al = a0 + next_corner[a_corner];
        const index_t bl = b0 + previous_corner[b_corner];
        const index_t p0 = tri[ar], pr = tri[a], pl = tri[al], p1 = tri[bl];
        if (!in_circle(position[p0], position[pr], position[pl], position[p1])) {
            if (pop()) continue;
            break;
        }

        tri[a] = p1;
        tri[b] = p0;
        const index_t hbl = opposite[bl];
        if (hbl == invalid_index) {
            // The flipped edge lay on the hull: move the hull point's edge to a. The walk follows
            // hull_prev, which keeps the hull as it was before this point's insertion (points that
            // left the hull meanwhile point to themselves in hull_next), and visits each point once.
            index_t h = hull_start;
            for (index_t steps = 0; steps < hull_prev.size(); ++steps) {
                if (hull_triangle[h] == bl) {
                    hull_triangle[h] = a;
                    break;
                }
                h = hull_prev[h];
                if (h == hull_start || h == invalid_index) break;
            }
        }
        // The three links of the flip, in this order; every half-edge named exists already.
        const auto link = [opposite](index_t from, index_t to) {
            opposite[from] = to;
            if (to != invalid_index) opposite[to] = from;
        };
        link(a, hbl);
        link(b, opposite[ar]);
        link(ar, bl);

        const index_t br = b0 + next_corner[b_corner];
        if (depth < edge_stack.size())
            edge_stack[depth] = br;
        else
            edge_stack.push_back(br);
        ++depth;
    }
    return ar;
}

double DelaunayTriangulation::hull_area() const {
    double area = 0.0;
    if (hull_start == invalid_index) return area;
    index_t e = hull_start;
    do {
        const index_t p = hull_prev[e];
        area += (coordinates[2 * e] - coordinates[2 * p]) * (coordinates[2 * e + 1] + coordinates[2 * p + 1]);
        e = hull_next[e];
    } while (e != hull_start);
    return area;
}
