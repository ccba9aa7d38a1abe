// Erosion and deposition along one particle's trail, and the per-cell step that turns the
// summed contributions into height change. Shared by the rendering kernels and the plain-loop
// reference.
#pragma once

#include "erosion/erosion_parameters.hpp"
#include "erosion/particle.hpp"
#include "runtime/checked_int.hpp"

#include <cstdint>

namespace parallel_erosion {

// Fixed point of the change sums: 2^23 units per height unit.
inline constexpr float change_unit = 8388608.0f;
inline constexpr float change_unit_inverse = 1.1920929e-7f;

// What the rendering of a trail reads besides the particle.
struct RenderSettings {
    float cell;          // x: a cell's length in height units
    float cell_inverse;  // 1 / x
    float tan_a, tan_b, tan_c;
    float factor_a;
    Parameters params;
};

// A contribution in fixed point. A 64-bit sum holds every pass of a cell; beyond the 64-bit
// range (and for NaN) the conversion saturates (gives 0) rather than being undefined.
inline std::int64_t fixed_change(float v) { return checked_int<std::int64_t>(v * change_unit); }

// Renders the trail of `p`, updating its carried heights and sediment; `add(row, column, sum,
// weight)` accumulates one trail point's fixed-point contribution and counting weight.
template <class Add>
inline void render_trail(Particle& p, const RenderSettings& s, const Add& add) {
    const int n = static_cast<int>(sycl::min(p.trail_length, static_cast<std::uint32_t>(trail_capacity)));
    if (n <= 0) return;
    const float* t = p.trail_height;
    const float t_last = t[n - 1];
    const float x = s.cell;
    const Parameters& q = s.params;
    for (int i = 0; i < n; ++i) {
        const int im1 = sycl::max(i - 1, 0), im2 = sycl::max(i - 2, 0);
        const int ip1 = sycl::min(i + 1, n - 1), ip2 = sycl::min(i + 2, n - 1);
        const float sl = (t[im1] - t[ip1]) * 0.5f * s.cell_inverse;
        const float sp = sycl::fmax(sl, 0.0f);
        const float f = sp * q.deposit_slope_factor < s.tan_a ? 1.0f : 0.5f / (4.0f * sp + 1.0f);
        const float a3 = (t[i] + t[im1] + t[ip1]) * 0.33333334f;
        const float a5 = (t[ip2] + (t[i] + t[im1] + t[ip1] + t[im2])) * 0.2f;
        const float d3 = a3 - t[i];
        const float d5 = a5 - t[i];
        const float target = (d3 < 0.0f && d5 < 0.0f) ? sycl::fmin(t[i], a5) : sycl::fmin(t[i], a3);
        const float room = sycl::fmax(d5, sycl::fmax(d3, 0.0f));
        float fill = room * f;
        const float ahead = 0.95f * t[ip2] + 0.05f * t_last;
        const float cut =
            (q.cut_blend - 1.0f) * s.factor_a * (ahead - target) + 0.15f * q.cut_blend * q.cut_strength * x;
        const float sediment = p.sediment;
        if (!(room + cut >= sediment)) {
            if (0.8f * s.tan_c < sl && sl < 1.25f * s.tan_c)
                fill += sycl::fmin(cut, sediment * 0.25f * q.slope_fill);
            if (sl < s.tan_b) {
                const float m = sp < 0.1f * s.tan_b ? 100.0f : 1.0f;
                fill += sycl::fmin(cut, sediment * 0.15f * m * q.gentle_fill);
            }
        }
        const float lowered = target - cut;
        const float fill2 = sycl::fmin(0.9f * (p.last_height - lowered), sycl::fmin(sediment, fill));
        const float excess = sycl::fmin(0.95f * (p.previous_height - (lowered + fill2)), 0.0f);
        p.previous_height = p.last_height;
        p.last_height = lowered + fill2 + excess;
        const float change = p.last_height - t[i];
        p.sediment = sycl::fmax(sediment - (change < 0.0f ? change : 1.05f * change), 0.0f);
        float w = 2.0f;
        int c = 2;
        if (p.stuck == 1) {
            w = 0.0f;
            c = 1;
        } else if (i == 0 || i == n - 1) {
            w = 0.5f;
            c = 1;
        }
        float v = w * change;
        if (p.trail_rise[i] > 0.0f) v = sycl::fmax(v, p.trail_rise[i]);
        add(static_cast<int>(sycl::floor(p.trail_position[i].y())), static_cast<int>(sycl::floor(p.trail_position[i].x())),
            fixed_change(v), c);
    }
}

// The mean change of a cell applied to its height and booked into its two maps; the sums are
// cleared for the next pass.
inline void apply_change(std::int64_t& sum, int& weight, float& height, float& deposition, float& erosion) {
    const int c = weight;
    if (c <= 0) return;
    const float d = static_cast<float>(sum) * change_unit_inverse / static_cast<float>(c);
    height += d;
    deposition = sycl::fmax(deposition + (d > 0.0f ? d : 0.95f * d), 0.0f);
    erosion = erosion - sycl::fmin(d, 0.0f);
    sum = 0;
    weight = 0;
}

}  // namespace parallel_erosion
