// The walk of one particle in one pass: up to eleven steps down the terrain, recording the trail
// that the rendering then erodes along. Shared by the flow kernel and the plain-loop reference.
#pragma once

#include "erosion/particle.hpp"

namespace parallel_erosion {

// Walks `p` (a listed particle) over `heights` (w columns, h rows). `count_point(row, column)`
// adds one trail point to the flow grid; `directions(i)` is entry i of the direction table.
// Returns true when the particle goes on to the next pass.
template <class Heights, class CountPoint, class Directions>
inline bool walk(Particle& p, const Heights& heights, int w, int h, const CountPoint& count_point,
                 const Directions& directions) {
    p.trail_length = 0;
    if (!inside_window(p.position.x(), p.position.y(), w, h)) {
        p.finished = 1;
        return false;
    }
    sycl::float2 pos = p.position;
    sycl::float2 grad;
    float height = sample(heights, pos, grad);
    p.finished = 0;
    const float start_length = sycl::sqrt(grad.x() * grad.x() + grad.y() * grad.y());
    sycl::float2 d(0.0f, 0.0f);
    if (start_length > 0.0f)
        d = sycl::float2(-grad.x() / start_length, -grad.y() / start_length);
    else
        p.finished = 1;
    if (!(p.last_height > height_unset_limit)) p.last_height = height;
    p.previous_height = height;

    const auto record = [&](int i, sycl::float2 at, float at_height) {
        p.trail_position[i] = at;
        p.trail_height[i] = at_height;
        p.trail_rise[i] = 0.0f;
        count_point(static_cast<int>(sycl::floor(at.y())), static_cast<int>(sycl::floor(at.x())));
    };

    int n = 0;
    bool rose = false;
    bool left = false;
    if (start_length > 0.0f) {
        const int steps_before = static_cast<int>(p.total_steps);
        int i = 0;
        for (;;) {
            record(i, pos, height);
            const sycl::float2 next(pos.x() + d.x(), pos.y() + d.y());
            if (!inside_window(next.x(), next.y(), w, h)) {
                p.finished = 1;
                left = true;
                ++i;
                break;
            }
            sycl::float2 next_grad;
            const float next_height = sample(heights, next, next_grad);
            p.direction_index = (p.direction_index + 1u) & 31u;
            bool ends = false;
            const float length = sycl::sqrt(next_grad.x() * next_grad.x() + next_grad.y() * next_grad.y());
            if (length > 0.0f) {
                const float k = rose ? 15.0f : 0.5f;
                const sycl::float2 r = directions(p.direction_index);
                const float vx = (k * d.x() - next_grad.x() / length) + 0.25f * r.x();
                const float vy = (k * d.y() - next_grad.y() / length) + 0.25f * r.y();
                const float v_length = sycl::sqrt(vx * vx + vy * vy);
                d = sycl::float2(vx / v_length, vy / v_length);
            } else {
                d = sycl::float2(0.0f, 0.0f);
                ends = true;
            }
            if (next_height >= height) {
                p.trail_height[i] = next_height;
                p.trail_rise[i] = next_height - height;
                const int climbs = static_cast<int>(p.climbs);
                p.climbs = p.climbs + 1u;
                rose = true;
                if (!(climbs <= 3 && steps_before + i > 2)) {
                    p.stuck = 1;
                    ends = true;
                }
            } else {
                rose = false;
            }
            height = next_height;
            pos = next;
            ++i;
            if (ends || i == 11) break;
        }
        n = i;
    }

    if (rose) {
        p.stuck = 1;
        p.position = p.trail_position[n - 1];
        p.trail_length = static_cast<std::uint32_t>(n);
    } else if (left) {
        p.position = p.trail_position[n - 1];
        p.trail_length = static_cast<std::uint32_t>(n);
    } else {
        record(n, pos, height);
        p.position = pos;
        p.trail_length = static_cast<std::uint32_t>(n + 1);
    }
    p.total_steps += p.trail_length;
    if (p.stuck == 1) p.finished = 1;
    return p.finished == 0;
}

}  // namespace parallel_erosion
