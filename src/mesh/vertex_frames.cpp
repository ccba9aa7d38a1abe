/*
 * Computes angle-weighted per-vertex normals and tangents on the host. A single pass over the
 * triangles skips those with out-of-range indices, no area or a zero-length edge. For each
 * remaining triangle it adds the unit face normal, and the in-plane tangent that advances along x,
 * to each corner's sums, scaled by that corner's interior angle. A second pass turns each vertex's
 * sums into unit vectors, or the fallbacks when a sum is zero or not finite.
 */
#include "mesh/vertex_frames.hpp"

#include <algorithm>
#include <cmath>

namespace {

struct V {
    float x, y, z;
};

V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V scaled(V a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V a, V b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(V a) { return std::sqrt(dot(a, a)); }
// A zero-length input gives non-finite components, which the finite checks below detect.
V normalised(V a) { return scaled(a, 1.0f / length(a)); }
bool finite(V a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }
void add(V& sum, V a) { sum = {sum.x + a.x, sum.y + a.y, sum.z + a.z}; }

// The angle between two unit vectors; rounding may leave their product just beyond ±1.
float angle(V a, V b) { return std::acos(std::clamp(dot(a, b), -1.0f, 1.0f)); }

// Returns fallback for a zero, NaN or infinite length.
sycl::vec<float, 3> unit_or(V sum, sycl::vec<float, 3> fallback) {
    const float l = length(sum);
    if (!(l > 0.0f) || !std::isfinite(l)) return fallback;
    return {sum.x / l, sum.y / l, sum.z / l};
}

}  // namespace

VertexFrames compute_vertex_normals_and_tangents(const float* vertex_words, std::uint64_t vertex_count,
                                                 const std::uint32_t* triangle_words, std::uint64_t triangle_count) {
    std::vector<V> normal_sums(vertex_count, V{0.0f, 0.0f, 0.0f});
    std::vector<V> tangent_sums(vertex_count, V{0.0f, 0.0f, 0.0f});
    // Vertices have a stride of four floats; only the first three are read.
    const auto position = [&](std::uint64_t i) {
        return V{vertex_words[4 * i], vertex_words[4 * i + 1], vertex_words[4 * i + 2]};
    };
    for (std::uint64_t t = 0; t < triangle_count; ++t) {
        const std::uint64_t corner[3] = {triangle_words[4 * t], triangle_words[4 * t + 1], triangle_words[4 * t + 2]};
        // Any out-of-range index skips the whole triangle.
        if (corner[0] >= vertex_count || corner[1] >= vertex_count || corner[2] >= vertex_count) continue;
        const V p0 = position(corner[0]), p1 = position(corner[1]), p2 = position(corner[2]);
        const V e1 = normalised(p1 - p0), e2 = normalised(p2 - p1), e3 = normalised(p0 - p2);
        // Each alpha is the angle at one corner between its two outgoing edges; -e3 points from p0
        // to p2.
        const float alpha[3] = {angle(e1, scaled(e3, -1.0f)), angle(e2, scaled(e1, -1.0f)), angle(e3, scaled(e2, -1.0f))};
        const V face = normalised(cross(p2 - p0, p1 - p0));
        if (!finite(face) || !finite(e1) || !finite(e2) || !finite(e3)) continue;  // no area, or a point edge
        const V c = cross(p1 - p0, p2 - p0);
        const bool upright = c.z == 0.0f;
        // The tangent (1, 0, t) must be perpendicular to the plane normal c, so c.x + c.z·t = 0
        // and t = −c.x / c.z. Example: c = (1, 0, 2) gives (1, 0, −0.5).
        const V tangent{1.0f, 0.0f, upright ? 0.0f : -c.x / c.z};
        const bool has_tangent = !upright && finite(tangent);
        for (int k = 0; k < 3; ++k) {
            add(normal_sums[corner[k]], scaled(face, alpha[k]));
            if (has_tangent) add(tangent_sums[corner[k]], scaled(tangent, alpha[k]));
        }
    }
    VertexFrames frames;
    frames.normals.resize(vertex_count);
    frames.tangents.resize(vertex_count);
    for (std::uint64_t v = 0; v < vertex_count; ++v) {
        // Fallbacks are (0, 0, 1) for the normal and (1, 0, 0) for the tangent.
        frames.normals[v] = unit_or(normal_sums[v], {0.0f, 0.0f, 1.0f});
        frames.tangents[v] = unit_or(tangent_sums[v], {1.0f, 0.0f, 0.0f});
    }
    return frames;
}
