// The colour of a point-cloud triangle: thirteen samples inside it read from three colour grids,
// and the sample most similar to all the others chosen. Device code.
#pragma once

#include "runtime/checked_int.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace triangle_colors {

using Vec3 = sycl::vec<float, 3>;
inline constexpr int sample_count = 13;

// Weights of the three corners for samples 1 to 12 (sample 0 is 0.333 times the corners' sum).
inline constexpr float weights[sample_count - 1][3] = {
    {0.6f, 0.2f, 0.2f},   {0.2f, 0.6f, 0.2f},   {0.2f, 0.2f, 0.6f},   {0.4f, 0.4f, 0.2f},
    {0.4f, 0.2f, 0.4f},   {0.2f, 0.4f, 0.4f},   {0.7f, 0.15f, 0.15f}, {0.15f, 0.7f, 0.15f},
    {0.15f, 0.15f, 0.7f}, {0.5f, 0.25f, 0.25f}, {0.25f, 0.5f, 0.25f}, {0.25f, 0.25f, 0.5f},
};

// Sample k's position from the corners' (x, y).
inline sycl::float2 sample_position(int k, sycl::float2 p0, sycl::float2 p1, sycl::float2 p2) {
    if (k == 0) {
        return {0.333f * ((p0.x() + p1.x()) + p2.x()), 0.333f * ((p0.y() + p1.y()) + p2.y())};
    }
    const float* w = weights[k - 1];
    return {(w[0] * p0.x() + w[1] * p1.x()) + w[2] * p2.x(), (w[0] * p0.y() + w[1] * p1.y()) + w[2] * p2.y()};
}

// The cell under a position: each coordinate truncated toward zero and clamped to the grid.
inline std::uint64_t sample_cell(sycl::float2 s, std::int64_t width, std::int64_t height) {
    std::int64_t column = checked_int<std::int64_t>(s.x());
    std::int64_t row = checked_int<std::int64_t>(s.y());
    column = column < 0 ? 0 : (column > width - 1 ? width - 1 : column);
    row = row < 0 ? 0 : (row > height - 1 ? height - 1 : row);
    return static_cast<std::uint64_t>(row) * static_cast<std::uint64_t>(width) + static_cast<std::uint64_t>(column);
}

// The colour with the highest score Σ_j 1 / (|c_k − c_j|² + 0.001); among equal scores the earlier.
inline Vec3 most_similar(const Vec3 (&c)[sample_count]) {
    Vec3 chosen = c[0];
    float best = 0.0f;
    for (int k = 0; k < sample_count; ++k) {
        float score = 0.0f;
        for (int j = 0; j < sample_count; ++j) {
            const float dx = c[k].x() - c[j].x(), dy = c[k].y() - c[j].y(), dz = c[k].z() - c[j].z();
            score += 1.0f / (((dx * dx + dy * dy) + dz * dz) + 0.001f);
        }
        if (score > best) {
            best = score;
            chosen = c[k];
        }
    }
    return chosen;
}

// The colour of the triangle with corners p0, p1, p2 over grids of width × height cells.
inline Vec3 pick_triangle_color(sycl::float2 p0, sycl::float2 p1, sycl::float2 p2, const float* c1, const float* c2,
                                const float* c3, std::int64_t width, std::int64_t height) {
    Vec3 samples[sample_count];
    for (int k = 0; k < sample_count; ++k) {
        const std::uint64_t i = sample_cell(sample_position(k, p0, p1, p2), width, height);
        samples[k] = Vec3(c1[i], c2[i], c3[i]);
    }
    return most_similar(samples);
}

}  // namespace triangle_colors
