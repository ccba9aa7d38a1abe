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

// The constants of a trail point's erosion and deposition (render_trail), in float:
namespace trail {
inline constexpr float third = 0.33333334f;        // the float nearest 1/3: mean of three trail points
inline constexpr float fifth = 0.2f;               // mean of five trail points
inline constexpr float ahead_near = 0.95f;         // the height ahead: the point two steps on, weighted 0.95,
inline constexpr float ahead_last = 0.05f;         //   plus the trail's last point, weighted 0.05
inline constexpr float cut_base = 0.15f;           // the cut's constant part, per cell length and cut setting
inline constexpr float steep_low = 0.8f;           // slopes strictly between 0.8 and 1.25 times tan_c
inline constexpr float steep_high = 1.25f;         //   get the slope fill
inline constexpr float slope_fill_share = 0.25f;   // the slope fill: at most this share of the sediment
inline constexpr float gentle_fill_share = 0.15f;  // the gentle fill (slopes below tan_b): this share
inline constexpr float flat_slope = 0.1f;          // below this fraction of tan_b the gentle fill is
inline constexpr float flat_boost = 100.0f;        //   multiplied by 100
inline constexpr float fill_reach = 0.9f;          // a fill rises at most 90% of the way to the carried height
inline constexpr float excess_share = 0.95f;       // a rise above the previous height is taken back by 95%
inline constexpr float fill_cost = 1.05f;          // a fill takes 1.05 times its height from the sediment
inline constexpr float interior_weight = 2.0f;     // weights of a point's change in its cell's mean:
inline constexpr float end_weight = 0.5f;          //   interior points count 2, the first and last 1 with
                                                   //   half their change, stuck particles 1 with none
inline constexpr float lowering_deposit = 0.95f;   // a lowering takes 0.95 of its depth off the deposition map
}  // namespace trail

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
        // The slope along the trail (positive where it descends) and the fill factor: whole on
        // slopes gentler than tan_a (with the deposit slope factor), falling as the slope grows.
        const float sl = (t[im1] - t[ip1]) * 0.5f * s.cell_inverse;
        const float sp = sycl::fmax(sl, 0.0f);
        const float f = sp * q.deposit_slope_factor < s.tan_a ? 1.0f : 0.5f / (4.0f * sp + 1.0f);
        const float a3 = (t[i] + t[im1] + t[ip1]) * trail::third;
        const float a5 = (t[ip2] + (t[i] + t[im1] + t[ip1] + t[im2])) * trail::fifth;
        const float d3 = a3 - t[i];
        const float d5 = a5 - t[i];
        const float target = (d3 < 0.0f && d5 < 0.0f) ? sycl::fmin(t[i], a5) : sycl::fmin(t[i], a3);
        const float room = sycl::fmax(d5, sycl::fmax(d3, 0.0f));
        float fill = room * f;
        const float ahead = trail::ahead_near * t[ip2] + trail::ahead_last * t_last;
        const float cut = (q.cut_blend - 1.0f) * s.factor_a * (ahead - target) +
                          trail::cut_base * q.cut_blend * q.cut_strength * x;
        const float sediment = p.sediment;
        if (!(room + cut >= sediment)) {
            if (trail::steep_low * s.tan_c < sl && sl < trail::steep_high * s.tan_c)
                fill += sycl::fmin(cut, sediment * trail::slope_fill_share * q.slope_fill);
            if (sl < s.tan_b) {
                const float m = sp < trail::flat_slope * s.tan_b ? trail::flat_boost : 1.0f;
                fill += sycl::fmin(cut, sediment * trail::gentle_fill_share * m * q.gentle_fill);
            }
        }
        const float lowered = target - cut;
        const float fill2 = sycl::fmin(trail::fill_reach * (p.last_height - lowered), sycl::fmin(sediment, fill));
        const float excess = sycl::fmin(trail::excess_share * (p.previous_height - (lowered + fill2)), 0.0f);
        p.previous_height = p.last_height;
        p.last_height = lowered + fill2 + excess;
        const float change = p.last_height - t[i];
        p.sediment = sycl::fmax(sediment - (change < 0.0f ? change : trail::fill_cost * change), 0.0f);
        float w = trail::interior_weight;
        int c = 2;
        if (p.stuck == 1) {
            w = 0.0f;
            c = 1;
        } else if (i == 0 || i == n - 1) {
            w = trail::end_weight;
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
    deposition = sycl::fmax(deposition + (d > 0.0f ? d : trail::lowering_deposit * d), 0.0f);
    erosion = erosion - sycl::fmin(d, 0.0f);
    sum = 0;
    weight = 0;
}

}  // namespace parallel_erosion
