// The faceted rock: a random pyramid of four flanks cut off by a random top plane, and the
// surface of a stamped pixel made of two such pyramids bent along the slope.
#pragma once

#include "debris/grid_index.hpp"
#include "debris/rock_pixel.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace debris {

struct SharpRock {
    // a·u + b·v + c.
    struct Plane {
        float a, b, c;
        float at(float u, float v) const { return a * u + b * v + c; }
    };
    // Flanks 0 to 3, then the top.
    Plane planes[5];

    // A random quadrilateral pyramid in the circle of radius 0.5 around (0.5, 0.5), rotated by
    // `turn` plus up to a tenth of a turn: flank k is 0 on the edge from corner k to corner k + 1
    // and 2 at the apex; the top runs through three random heights between 0.3 and 2.
    void init(std::uint32_t seed, float turn) {
        RockStream stream(seed + 47u);
        float u[11];
        for (float& value : u) value = stream.next();
        const float a = turn + 0.1f * u[0];
        float cx[4], cy[4];
        for (int k = 0; k < 4; ++k) {
            const float theta = a + 0.25f * static_cast<float>(k) + 0.2f * u[k + 1];
            cx[k] = 0.5f + wave(theta - 0.25f);
            cy[k] = 0.5f - wave(theta);
        }
        const float alpha = 0.1f + 0.8f * u[5], beta = 0.1f + 0.8f * u[6];
        const float qx = beta * ((1.0f - alpha) * cx[1] + alpha * cx[0]) + (1.0f - beta) * ((1.0f - alpha) * cx[3] + alpha * cx[2]);
        const float qy = beta * ((1.0f - alpha) * cy[1] + alpha * cy[0]) + (1.0f - beta) * ((1.0f - alpha) * cy[3] + alpha * cy[2]);
        for (int k = 0; k < 4; ++k) {
            const int m = (k + 1) % 4;
            const float d = (cx[m] - cx[k]) * (qy - cy[k]) - (cy[m] - cy[k]) * (qx - cx[k]);
            planes[k] = {-2.0f * (cy[m] - cy[k]) / d, 2.0f * (cx[m] - cx[k]) / d,
                         2.0f * (cx[k] * cy[m] - cx[m] * cy[k]) / d};
        }
        float h[3];
        for (int i = 0; i < 3; ++i) h[i] = 0.3f + 1.7f * u[7 + i];
        const bool up = u[10] < 0.5f;
        const float tx[3] = {0.5f, up ? 0.0669873f : 0.9330127f, up ? 0.9330127f : 0.0669873f};
        const float ty[3] = {up ? 1.0f : 0.0f, up ? 0.25f : 0.75f, up ? 0.25f : 0.75f};
        const float e1x = tx[1] - tx[0], e1y = ty[1] - ty[0], e2x = tx[2] - tx[0], e2y = ty[2] - ty[0];
        const float dh1 = h[1] - h[0], dh2 = h[2] - h[0];
        const float det = e1x * e2y - e1y * e2x;
        const float pa = (dh1 * e2y - dh2 * e1y) / det;
        const float pb = (dh2 * e1x - dh1 * e2x) / det;
        planes[4] = {pa, pb, h[0] - pa * tx[0] - pb * ty[0]};
    }

    // The least of the five planes at (u, v): positive inside the quadrilateral, at most 2.
    float height(float u, float v) const {
        float h = planes[0].at(u, v);
        for (int k = 1; k < 5; ++k) h = sycl::fmin(h, planes[k].at(u, v));
        return h;
    }

    // A parabolic approximation of -0.5 x sin(2 pi theta), exact at quarter turns.
    static float wave(float theta) {
        const float f = 2.0f * (theta - sycl::floor(theta)) - 1.0f;
        return 2.0f * f - 2.0f * f * sycl::fabs(f);
    }
};

// The rock pair of a particle: rock B's stream starts 1234 later and turns a tenth further.
inline void init_rock_pair(std::uint32_t random_id, SharpRock& a, SharpRock& b) {
    a.init(random_id, 0.0f);
    b.init(random_id + 1234u, 0.1f);
}

// Stamps one work item of the faceted rocks.
inline void stamp_sharp_pixel(const RockPixel& q, const ParticleRen& ren, const SharpRock& rock_a,
                              const SharpRock& rock_b, const StampTargets& to) {
    const std::uint64_t columns = to.columns;
    const float w = q.w;
    const float sigma = q.along * (1.0f + 0.255f * q.ratio) / w;
    const float kappa = 1.0f / (1.0f + 6.0f * q.ratio);
    const float rest = 0.5f - sigma;
    const float s = sigma + (1.0f - kappa) * (rest - rest * rest);
    const float xr = s * w * q.d.x() - q.across * q.d.y();
    const float yr = s * w * q.d.y() + q.across * q.d.x();
    const float u = 0.5f - 1.2f * xr / w;
    const float v = 0.5f - 1.2f * yr / w;
    const float ha = rock_a.height(u, v), hb = rock_b.height(u, v);
    const float h = 0.22f * (ha + hb + sycl::fmin(ha, hb));
    const float floor_h = h >= 0.0f ? h : (h <= -1.0f ? -99999.9f : h / (1.0f + h));

    RockStream stream(ren.random_id);
    const float e1 = stream.next();
    stream.next();
    const float e3 = stream.next();
    const float wf = static_cast<float>(columns), last_column = static_cast<float>(columns - 1);
    const float centre = static_cast<float>(columns >> 1);
    const std::int64_t q_column = clamped_index(
        sycl::clamp(last_column * q.across / w + centre, 0.0f, last_column), static_cast<std::int64_t>(columns) - 1);
    const std::int64_t q_row =
        clamped_index(wf * e1 + sycl::clamp(last_column * s + centre, 0.0f, last_column),
                      2 * static_cast<std::int64_t>(columns) - 1);
    const std::size_t t = cell_of(q_column, q_row, columns);
    const float noise = to.noise_a[t] + to.noise_b[t];

    const float z = ren.rock_height * (1.0f + 0.7f * q.ratio) * (floor_h + 0.025f * noise) + ren.base_height +
                    ren.slope.x() * xr + ren.slope.y() * yr;
    stamp(to.heights, to.debris, to.n, q.px, q.py, z, e3);
}

}  // namespace debris
