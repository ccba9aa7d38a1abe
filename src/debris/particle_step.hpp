// The sliding-block step of a particle over the terrain: the slope sample, the velocity update
// and the move, shared by the one-launch simulation, the lockstep simulation and the plain loops.
// Grids are row-major N x N arrays reached through plain pointers.
#pragma once

#include "debris/debris_parameters.hpp"
#include "debris/grid_index.hpp"
#include "debris/particles.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace debris {

// The track cell of a position: its pixel, clamped to the grid.
inline std::size_t track_cell(const GlobalContext& ctx, float x, float y) {
    const std::uint64_t n = ctx.params.grid_size;
    const std::int64_t last = static_cast<std::int64_t>(n) - 1;
    return cell_of(clamped_index(x * ctx.pixels_per_unit, last), clamped_index(y * ctx.pixels_per_unit, last), n);
}

// The terrain's rise over run under a particle at (x, y) of `size` world units, from the corners
// of a window of 1.5 x max(size, 0.501) + 1.5 pixels around it, clamped to the grid.
inline sycl::float2 sample_landscape(const GlobalContext& ctx, const float* heights, float x, float y, float size) {
    const std::uint64_t n = ctx.params.grid_size;
    const std::int64_t last = static_cast<std::int64_t>(n) - 1;
    const float px = x * ctx.pixels_per_unit, py = y * ctx.pixels_per_unit;
    const float r = 1.5f * sycl::fmax(size, 0.501f) + 1.5f;
    const std::int64_t x0 = clamped_index(px - r, last), x1 = clamped_index(px + r, last);
    const std::int64_t y0 = clamped_index(py - r, last), y1 = clamped_index(py + r, last);
    const float a = heights[cell_of(x0, y0, n)], b = heights[cell_of(x1, y0, n)];
    const float c = heights[cell_of(x0, y1, n)], d = heights[cell_of(x1, y1, n)];
    const float ex = static_cast<float>(sycl::max<std::int64_t>(x1 - x0, 1));
    const float ey = static_cast<float>(sycl::max<std::int64_t>(y1 - y0, 1));
    return sycl::float2(((b + d) - (a + c)) / ex * ctx.slope_factor, ((c + d) - (a + b)) / ey * ctx.slope_factor);
}

inline float length2(sycl::float2 v) { return sycl::sqrt(v.x() * v.x() + v.y() * v.y()); }
inline float length3(sycl::float3 v) { return sycl::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z()); }

// The constants that tell the two simulations apart.
struct StepConstants {
    float gravity_step;   // gravity x time step as one factor of the downhill pull (0: use the two)
    float gravity;
    float time_step;
    float friction;
    float restitution;
    float bounce_damping;  // 0.75 in the one-launch step, 1 in the lockstep one
};

// The unit normal n of the terrain under the particle and the velocity after gravity, friction
// and the bounce; A is the surface velocity of the previous step.
inline sycl::float2 slide(const StepConstants& k, sycl::float2 g, sycl::float2 velocity, sycl::float3 a,
                          sycl::float3& normal) {
    const float root = sycl::sqrt(g.x() * g.x() + g.y() * g.y() + 1.0f);
    const sycl::float3 n(-g.x() / root, -g.y() / root, 1.0f / root);
    normal = n;
    const float l = length3(n);
    const float theta = sycl::atan(l);
    const sycl::float2 u = l > 0.0f ? sycl::float2(g.x() / l, g.y() / l) : sycl::float2(0.0f, 0.0f);

    sycl::float2 v = velocity;
    const float pull = k.gravity_step != 0.0f ? k.gravity_step * sycl::sin(theta)
                                              : k.gravity * sycl::sin(theta) * k.time_step;
    v = sycl::float2(v.x() - u.x() * pull, v.y() - u.y() * pull);

    const float s = length2(v);
    if (s > 0.0f) {
        const float kept = sycl::fmax(0.0f, s - k.gravity * k.friction * sycl::cos(theta) * k.time_step);
        v = sycl::float2(v.x() * kept / s, v.y() * kept / s);
    }

    const float la = length3(a);
    const sycl::float3 ahat = la > 0.0f ? sycl::float3(a.x() / la, a.y() / la, a.z() / la) : a;
    const float c = ahat.x() * n.x() + ahat.y() * n.y() + ahat.z() * n.z();
    if (c < 0.0f) {
        const float damp = (1.0f - k.restitution) * (1.0f + k.bounce_damping * c);
        const float c2 = 2.0f * c;
        v = sycl::float2(damp * v.x() + k.restitution * (v.x() + c2 * u.x()),
                         damp * v.y() + k.restitution * (v.y() + c2 * u.y()));
    }
    return v;
}

// The velocity carried onto the surface with normal n, scaled to the horizontal speed.
inline sycl::float3 surface_velocity(sycl::float2 v, sycl::float3 n) {
    const float d = v.x() * n.x() + v.y() * n.y();
    const sycl::float3 t(v.x() - d * n.x(), v.y() - d * n.y(), -d * n.z());
    const float lt = length3(t);
    if (lt == 0.0f) return sycl::float3(0.0f, 0.0f, 0.0f);
    const float speed = length2(v);
    return sycl::float3(t.x() * speed / lt, t.y() * speed / lt, t.z() * speed / lt);
}

inline bool inside_world(const GlobalContext& ctx, float x, float y) {
    const float w = ctx.params.world_size;
    return !(x < 0.0f || y < 0.0f || x > w || y > w);
}

// The one-launch simulation's constants.
inline StepConstants async_constants(const GlobalContext& ctx) {
    return {0.0f, ctx.gravity, ctx.time_step, ctx.params.friction, ctx.params.restitution, 0.75f};
}

// The lockstep simulation's constants: gravity and time step fixed, friction from the host's copy.
inline StepConstants lockstep_constants(const GlobalContext& ctx, float friction) {
    return {0.2943f, 9.81f, 0.03f, friction, ctx.params.restitution, 1.0f};
}

inline constexpr int async_steps = 1000;
inline constexpr int lockstep_passes = 2000;

// Carries one particle through all its steps. `store_track(cell, value)` writes the track grid.
template <class StoreTrack>
inline void simulate_particle(const GlobalContext& ctx, float cell_size, const float* heights,
                              StoreTrack&& store_track, ParticlePos& pos, ParticleSim& sim) {
    const StepConstants k = async_constants(ctx);
    for (int step = 0; step < async_steps; ++step) {
        if (!sim.active) continue;
        float x = pos.x(), y = pos.y();
        const float size = pos.w();
        const sycl::float2 v0 = sim.velocity;
        const sycl::float3 a0 = sim.surface_velocity;
        store_track(track_cell(ctx, x, y), length2(v0) * 0.001f);
        sycl::float3 n;
        const sycl::float2 v = slide(k, sample_landscape(ctx, heights, x, y, size), v0, a0, n);
        const sycl::float3 a = surface_velocity(v, n);
        sim.velocity = v;
        sim.surface_velocity = a;
        x = x + a.x() * ctx.time_step / cell_size;
        y = y + a.y() * ctx.time_step / cell_size;
        pos = ParticlePos(x, y, 0.0f, size);
        if (!inside_world(ctx, x, y)) sim.active = false;
    }
}

// The first half of a lockstep pass: the track, then the new velocity and surface velocity.
template <class StoreTrack>
inline void lockstep_velocity(const GlobalContext& ctx, float friction, const float* heights,
                              StoreTrack&& store_track, const ParticlePos& pos, ParticleSim& sim) {
    if (!sim.active) return;
    const float x = pos.x(), y = pos.y();
    store_track(track_cell(ctx, x, y), length2(sim.velocity) * 0.01f);
    sycl::float3 n;
    const sycl::float3 a0 = sim.surface_velocity;
    const float la = length3(a0);
    // A surface velocity of length 0 gives a zero direction, which never bounces.
    const sycl::float3 a_for_bounce = la > 0.0f ? a0 : sycl::float3(0.0f, 0.0f, 0.0f);
    const sycl::float2 v =
        slide(lockstep_constants(ctx, friction), sample_landscape(ctx, heights, x, y, pos.w()), sim.velocity,
              a_for_bounce, n);
    sim.velocity = v;
    sim.surface_velocity = surface_velocity(v, n);
}

// The second half of a lockstep pass: the move; the size stays as it was.
inline void lockstep_move(const GlobalContext& ctx, float cell_size, ParticlePos& pos, ParticleSim& sim) {
    if (!sim.active) return;
    const float x = pos.x() + sim.surface_velocity.x() * 0.03f / cell_size;
    const float y = pos.y() + sim.surface_velocity.y() * 0.03f / cell_size;
    pos = ParticlePos(x, y, 0.0f, pos.w());
    if (!inside_world(ctx, x, y)) sim.active = false;
}

}  // namespace debris

