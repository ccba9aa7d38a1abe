/*
 * Fills the direction and offset arrays that the tracers march. sun_disk_samples puts the sun
 * direction with a centred offset at index 0. For m > 0 rings it adds 6k samples on ring k, tilted
 * around the sun direction and jittered by a fixed-seed xorshift sequence, so repeated calls give
 * the same set. Modes -8 and -4 instead pair the plain sun direction with fixed offset patterns.
 * icosphere_directions repeatedly splits each edge at its normalised midpoint and each face into
 * four; ambient_directions keeps the vertices that point high enough.
 */
#include "lighting/ray_sets.hpp"

#include "random/xorshift.hpp"

#include <array>
#include <cmath>

namespace lighting {

namespace {

Direction normalised(const Direction& v) {
    const float length = std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z());
    return {v.x() / length, v.y() / length, v.z() / length};
}

Direction cross(const Direction& a, const Direction& b) {
    return {a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x()};
}

// tan(90° - a/2): the distance along d at which a unit offset spans half the disk. A vanishing
// or negative angle (the argument at or above the float π/2, where tanf turns negative) and a
// missing one give 1e19, a disk shrunk to its centre.
float disk_distance(float a) {
    if (a == 0.0f || a != a) return 1e19f;
    const float argument = std::fma(a, -0.008726646f, 1.5707964f);
    if (argument >= 1.5707964f) return 1e19f;
    const float t = std::tan(argument);
    return std::isfinite(t) ? t : 1e19f;
}

// Writes pattern.size() entries. All directions equal d, so these modes spread only the start
// offsets.
void write_fixed_pattern(const Direction& d, std::span<const std::array<float, 2>> pattern,
                         std::span<Direction> directions, std::span<Offset> offsets) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        directions[i] = d;
        offsets[i] = Offset(pattern[i][0], pattern[i][1]);
    }
}

// Both coordinates are odd sixteenths, and each of the eight values appears once per axis.
constexpr std::array<std::array<float, 2>, 8> eight_samples = {{{1 / 16.f, 5 / 16.f},
                                                                  {3 / 16.f, 9 / 16.f},
                                                                  {5 / 16.f, 3 / 16.f},
                                                                  {7 / 16.f, 15 / 16.f},
                                                                  {9 / 16.f, 1 / 16.f},
                                                                  {11 / 16.f, 13 / 16.f},
                                                                  {13 / 16.f, 7 / 16.f},
                                                                  {15 / 16.f, 11 / 16.f}}};
// Each axis takes each of 0.125, 0.375, 0.625 and 0.875 exactly once.
constexpr std::array<std::array<float, 2>, 4> four_samples = {
    {{0.625f, 0.125f}, {0.125f, 0.375f}, {0.875f, 0.625f}, {0.375f, 0.875f}}};

}  // namespace

// A ring mode m gives the centre plus 6k samples on each ring k. For m = 2 this is (3·2 + 3)·2 + 1
// = 19 = 1 + 6 + 12. Mode 0 and any other negative mode give 1.
std::int32_t sun_sample_count_of(std::int32_t mode) {
    if (mode == -8) return 8;
    if (mode == -4) return 4;
    if (mode < 0) return 1;
    return (3 * mode + 3) * mode + 1;
}

std::int32_t sun_disk_samples(const Parameters& p, std::span<Direction> directions, std::span<Offset> offsets) {
    const Direction d(p.sun_direction[0], p.sun_direction[1], p.sun_direction[2]);
    const std::int32_t m = p.sun_disk_mode;
    // The fixed patterns ignore sun_angular_size.
    if (m == -8) {
        write_fixed_pattern(d, eight_samples, directions, offsets);
        return 8;
    }
    if (m == -4) {
        write_fixed_pattern(d, four_samples, directions, offsets);
        return 4;
    }
    const std::int32_t count = sun_sample_count_of(m);
    const float t = disk_distance(p.sun_angular_size);
    // Every ring mode, m < 1 included, writes the unjittered sun direction with the centre offset
    // first.
    directions[0] = d;
    offsets[0] = Offset(0.5f, 0.5f);
    if (m < 1) return count;

    // The ring frame: U horizontal and square to d, V square to both; U = (1, 0, 0) for a vertical d.
    const float r = std::sqrt(d.x() * d.x() + d.y() * d.y());
    const Direction u = r == 0.0f ? Direction(1.0f, 0.0f, 0.0f) : Direction(d.y() / r, -d.x() / r, 0.0f);
    // u is unit length and square to v, so c·u + s·v below lies on a unit circle around d.
    const Direction v = normalised(cross(d, u));

    // The constant seed makes every call produce the same jitter.
    std::uint32_t state = random_helpers::nonzero_state(0u);
    // i runs across the rings, so ring k fills indices 1 + 3k(k−1) through 3k(k+1). For example,
    // ring 2 fills 7 through 18.
    std::int32_t i = 1;
    for (std::int32_t k = 1; k <= m; ++k) {
        for (std::int32_t j = 0; j < 6 * k; ++j, ++i) {
            state = random_helpers::xorshift32(state);
            const float draw = static_cast<float>(random_helpers::unit_bits(state));
            // Theta steps with j and is shifted by the scaled random draw. The step shrinks as
            // 1/k, so the outer rings, which have more samples, keep them evenly spaced.
            const float theta = (static_cast<float>(j) + draw * 1.3969839e-10f) * 1.0471976f *
                                (1.0f / static_cast<float>(k));
            // The rings sit at k/m, with the outermost at 1. For m = 2 they are at 0.5 and 1.
            const float rho = static_cast<float>(k) * (1.0f / static_cast<float>(m));
            const float c = std::cos(theta), s = std::sin(theta);
            // The tilt is rho against t along d, so a larger t (a smaller angular size) pulls
            // every ring towards d.
            directions[i] = normalised(t * d + rho * (c * u + s * v));
            const float q = std::fmax(std::fabs(c), std::fabs(s));
            // (ce, se) is the point on the boundary of the square [-1, 1]² in the direction of (c,
            // s); for example, c = s gives (1, 1). The fixed linear map then places it around the
            // centre 0.5.
            const float ce = c / q, se = s / q;
            offsets[i] = Offset(0.5f + 0.4472136f * ce - 0.2236068f * se, 0.5f + 0.2236068f * ce + 0.4472136f * se);
        }
    }
    return count;
}

std::vector<Direction> icosphere_directions(int n) {
    // a and b index vertices. mid is the index of this pass's midpoint vertex, and first and
    // second are the indices of the two halves in the next pass's edge list.
    struct Edge {
        std::int32_t a, b, mid = 0, first = 0, second = 0;
    };
    struct Face {
        // Indices into `edges`, not into vertices.
        std::int32_t e[3];
    };
    std::vector<Direction> vertices = {
        {1.0f, 0.0f, 0.0f},
        {0.4472136f, 0.0f, 0.8944272f},
        {0.4472136f, 0.8506508f, 0.2763932f},
        {0.4472136f, 0.5257311f, -0.7236068f},
        {0.4472136f, -0.5257311f, -0.7236068f},
        {0.4472136f, -0.8506508f, 0.2763932f},
        {-0.4472136f, 0.0f, -0.8944272f},
        {-0.4472136f, -0.8506508f, -0.2763932f},
        {-0.4472136f, -0.5257311f, 0.7236068f},
        {-0.4472136f, 0.5257311f, 0.7236068f},
        {-0.4472136f, 0.8506508f, -0.2763932f},
        {-1.0f, 0.0f, 0.0f},
    };
    std::vector<Edge> edges = {{0, 1},  {0, 2},  {0, 3},  {0, 4},  {0, 5},  {1, 2},  {2, 3},  {3, 4},
                               {4, 5},  {5, 1},  {1, 9},  {9, 2},  {2, 10}, {10, 3}, {3, 6},  {6, 4},
                               {4, 7},  {7, 5},  {5, 8},  {8, 1},  {8, 9},  {9, 10}, {10, 6}, {6, 7},
                               {7, 8},  {6, 11}, {9, 11}, {10, 11}, {7, 11}, {8, 11}};
    std::vector<Face> faces = {{{0, 1, 5}},    {{1, 2, 6}},    {{2, 3, 7}},    {{3, 4, 8}},    {{0, 4, 9}},
                               {{9, 18, 19}},  {{10, 19, 20}}, {{5, 11, 10}},  {{6, 12, 13}},  {{13, 14, 22}},
                               {{7, 14, 15}},  {{15, 16, 23}}, {{8, 16, 17}},  {{29, 24, 28}}, {{20, 29, 26}},
                               {{21, 26, 27}}, {{22, 25, 27}}, {{23, 25, 28}}, {{11, 12, 21}}, {{17, 18, 24}}};

    // Each pass sets V to V + E, E to 2E + 3F and F to 4F. The first pass takes the 12, 30 and 20
    // of the base to 42 vertices, 120 edges and 80 faces.
    for (int pass = 0; pass < n; ++pass) {
        const auto V = static_cast<std::int32_t>(vertices.size());
        const auto E = static_cast<std::int32_t>(edges.size());
        const auto F = static_cast<std::int32_t>(faces.size());
        // This reserves room for every midpoint the pass appends.
        vertices.reserve(static_cast<std::size_t>(V) + E);
        std::vector<Edge> next_edges(static_cast<std::size_t>(6) * F);
        for (std::int32_t i = 0; i < E; ++i) {
            Edge& e = edges[i];
            const Direction& va = vertices[e.a];
            const Direction& vb = vertices[e.b];
            vertices.push_back(normalised(va + vb));
            e.mid = V + i;
            // The half at index 2i starts at e.a and the half at 2i + 1 ends at e.b, which lets
            // the face loop pick the half touching a given corner.
            e.first = 2 * i;
            e.second = 2 * i + 1;
            next_edges[2 * i] = {e.a, e.mid};
            next_edges[2 * i + 1] = {e.mid, e.b};
        }
        std::vector<Face> next_faces(static_cast<std::size_t>(4) * F);
        for (std::int32_t j = 0; j < F; ++j) {
            const Edge& e0 = edges[faces[j].e[0]];
            const Edge& e1 = edges[faces[j].e[1]];
            const Edge& e2 = edges[faces[j].e[2]];
            // The three inner edges of face j follow all 2E halves.
            const std::int32_t inner = 2 * E + 3 * j;
            next_edges[inner] = {e0.mid, e1.mid};
            next_edges[inner + 1] = {e0.mid, e2.mid};
            next_edges[inner + 2] = {e1.mid, e2.mid};
            std::int32_t s;
            if (e0.a == e1.a || e0.b == e1.a)
                s = e1.a;
            else
                s = e1.b;  // e0.a == e1.b or e0.b == e1.b
            // s is the corner shared by e0 and e1, and p is e0's other end, which e2 must also
            // touch. This relies on the edges of each face touching pairwise.
            const bool s_is_e0a = e0.a == s;
            const std::int32_t p = s_is_e0a ? e0.b : e0.a;
            const std::int32_t e0_at_s = s_is_e0a ? e0.first : e0.second;
            const std::int32_t e0_at_p = s_is_e0a ? e0.second : e0.first;
            const std::int32_t e1_at_s = e1.a == s ? e1.first : e1.second;
            const std::int32_t e1_not_s = e1.a == s ? e1.second : e1.first;
            const std::int32_t e2_at_p = p == e2.a ? e2.first : e2.second;
            const std::int32_t e2_other = p == e2.a ? e2.second : e2.first;
            // The first three children keep one corner each (s, p and the third corner), and the
            // fourth is the middle triangle made of the three inner edges.
            next_faces[4 * j] = {{e0_at_s, e1_at_s, inner}};
            next_faces[4 * j + 1] = {{e0_at_p, e2_at_p, inner + 1}};
            next_faces[4 * j + 2] = {{e2_other, e1_not_s, inner + 2}};
            next_faces[4 * j + 3] = {{inner, inner + 1, inner + 2}};
        }
        // The lists are replaced only after every face has read the old edges.
        edges = std::move(next_edges);
        faces = std::move(next_faces);
    }
    return vertices;
}

AmbientSet ambient_directions(int subdivisions, std::span<Direction> directions, std::span<Offset> offsets) {
    const std::vector<Direction> vertices = icosphere_directions(subdivisions);
    AmbientSet set;
    set.vertices = static_cast<std::int32_t>(vertices.size());
    for (const Direction& v : vertices) {
        // The same test as the sun samples uses: the negated comparison also drops a NaN z, and
        // directions with no horizontal part are skipped.
        if (!(v.z() > -0.15f) || (v.x() == 0.0f && v.y() == 0.0f)) continue;
        // kept never exceeds vertices, so the spans need room for at most every vertex.
        directions[set.kept] = v;
        offsets[set.kept] = Offset(0.5f, 0.5f);
        ++set.kept;
    }
    return set;
}

}  // namespace lighting
