// Shading as plain host loops over host arrays, on the same per-cell arithmetic as the kernels
// and with their loop shape (rows spread over an OpenMP team, cells of a row innermost): the
// yardstick the kernels are checked and measured against. Not part of the library; tests and
// benchmarks include it.
#pragma once

#include "lighting/compose_cell.hpp"
#include "lighting/lighting_parameters.hpp"
#include "lighting/marcher.hpp"
#include "lighting/ray_sets.hpp"
#include "lighting/surface_cell.hpp"
#include "runtime/stencil_launcher.hpp"

#include <sycl/sycl.hpp>

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace lighting::reference {

using Normal = sycl::vec<float, 3>;

// Runs f(cell index) over a grid, row by row, rows spread over the team.
template <class F>
inline void for_each_cell(const Parameters& p, F&& f) {
    const std::int64_t rows = p.height, columns = p.width;
    const bool parallel = rows * columns >= 16384;  // small grids: a team costs more than it saves
#pragma omp parallel for schedule(static) if (parallel)
    for (std::int64_t y = 0; y < rows; ++y)
        for (std::int64_t x = 0; x < columns; ++x) f(y * columns + x);
}

// Runs cell(y, x, neighbours of (y, x) in heights) over a grid, rows as the kernels' row items:
// the ring cells clamped, the interior stretch without tests; rows spread over the team.
template <class Cell>
inline void for_each_neighbourhood(const Parameters& p, const float* heights, Cell cell) {
    using stencil::index_t;
    const index_t rows = p.height, columns = p.width;
    const auto cells = neighbour_cells(heights, columns, p.width, p.height, cell);
    const bool parallel = rows * columns >= 16384;
#pragma omp parallel for schedule(static) if (parallel)
    for (index_t y = 0; y < rows; ++y) stencil::run_row(y, rows, columns, cells.interior, cells.border);
}

inline void normals_and_photon_map(const Parameters& p, const float* heights, Normal* normals, int* photon_map) {
    using stencil::index_t;
    const NormalScale scale = normal_scale(p);
    const index_t columns = p.width;
    for_each_neighbourhood(p, heights, [=](index_t y, index_t x, const Neighbours& around) ORVO_STENCIL_INLINE {
        normals[y * columns + x] = surface_normal(around, scale);
        photon_map[y * columns + x] = 0;
    });
}

inline void diffuse_light(const Parameters& p, const Normal* normals, float* diffuse) {
    const Normal sun = sun_vector(p);
    for_each_cell(p, [=](std::int64_t i) { diffuse[i] = diffuse_term(normals[i], sun); });
}

// The composition; the layers its flags leave out and the multipliers of the uniform form are
// not read (and may be null).
inline void compose_light(const Parameters& p, const float* diffuse, const float* sun_visibility,
                          const float* ambient_occlusion, const float* multiplier_r, const float* multiplier_g,
                          const float* multiplier_b, float* color_r, float* color_g, float* color_b) {
    const LightColours light = LightColours::of(p);
    const bool per_cell = multiplier_r != nullptr && multiplier_g != nullptr && multiplier_b != nullptr;
    // The cell function holds copies of the pointers and records (captured by value), so that the
    // stores to the colours cannot change them and the loop vectorises as the kernel does.
    const auto run = [&](auto read_diffuse, auto read_visibility, auto read_occlusion, auto multipliers) {
        for_each_cell(p, [=](std::int64_t i) {
            float d = 0.0f, v = 0.0f, a = 0.0f;
            if constexpr (decltype(read_diffuse)::value) d = diffuse[i];
            if constexpr (decltype(read_visibility)::value) v = sun_visibility[i];
            if constexpr (decltype(read_occlusion)::value) a = ambient_occlusion[i];
            Rgb m{p.output_multiplier, p.output_multiplier, p.output_multiplier};
            if constexpr (decltype(multipliers)::value) m = Rgb{multiplier_r[i], multiplier_g[i], multiplier_b[i]};
            const Rgb colour = compose_cell(p, light, d, v, a, m);
            color_r[i] = colour.r;
            color_g[i] = colour.g;
            color_b[i] = colour.b;
        });
    };
    with_layer_reads(Stages::of(p), [&](auto d, auto v, auto a) {
        if (per_cell)
            run(d, v, a, std::true_type{});
        else
            run(d, v, a, std::false_type{});
    });
}

// Atomic addition into a host grid of sums.
template <class Int>
struct HostAdd {
    Int* cells;
    void operator()(std::int64_t cell, Int value) const {
        std::atomic_ref<Int>(cells[cell]).fetch_add(value, std::memory_order_relaxed);
    }
};

// Marches every (direction, line) item, items spread over the team as the kernel's work-groups.
template <class MakeVariant>
inline void march_items(const MarchGrid& grid, std::span<const Direction> directions,
                        std::span<const Offset> offsets, MakeVariant&& make) {
    const std::int64_t items = grid.items(static_cast<std::int32_t>(directions.size()));
    const std::int64_t lines = grid.lines_per_direction();
#pragma omp parallel for schedule(static)
    for (std::int64_t g = 0; g < items; ++g) {
        const std::int64_t s = g / lines;
        auto variant = make(directions[s]);
        march_line(grid, directions[s], offsets[s], g % lines, variant);
    }
}

// Sun visibility of the given samples; `photon_map` is zero on entry and again on return.
inline void raytrace_shadows(const Parameters& p, const float* heights, std::span<const Direction> directions,
                             std::span<const Offset> offsets, int* photon_map, float* sun_visibility) {
    const MarchGrid grid = MarchGrid::of(p);
    march_items(grid, directions, offsets, [&](const Direction&) {
        return ShadowVariant<HostAdd<int>>{heights, grid.width, grid.height, HostAdd<int>{photon_map}};
    });
    const float scale = 1.0f / static_cast<float>(directions.size());
    for_each_cell(p, [&](std::int64_t i) {
        sun_visibility[i] = shadow_visibility(photon_map[i], scale);
        photon_map[i] = 0;
    });
}

// Ambient occlusion of the given directions over `total`; `sums` is zero on entry.
inline void raytrace_ao(const Parameters& p, const float* heights, const Normal* normals,
                        std::span<const Direction> directions, std::span<const Offset> offsets, std::int32_t total,
                        std::int64_t* sums, float* ambient_occlusion) {
    const MarchGrid grid = MarchGrid::of(p);
    using Variant = OcclusionVariant<HostAdd<std::int64_t>>;
    march_items(grid, directions, offsets, [&](const Direction& d) {
        return Variant{heights, normals, grid.width, grid.height, Variant::scale(d), HostAdd<std::int64_t>{sums}};
    });
    const float scale = occlusion_scale(total);
    for_each_cell(p, [&](std::int64_t i) { ambient_occlusion[i] = occlusion_value(sums[i], scale); });
}

// The direction sets of a shading call, as its ray task makes them.
struct RaySets {
    std::vector<Direction> sun_directions, ao_directions;
    std::vector<Offset> sun_offsets, ao_offsets;
    std::int32_t ao_total = 0;

    explicit RaySets(const Parameters& p) {
        sun_directions.resize(sun_sample_count_of(p.sun_disk_mode));
        sun_offsets.resize(sun_directions.size());
        sun_disk_samples(p, sun_directions, sun_offsets);
        const std::size_t capacity = *ambient_direction_capacity(p);
        ao_directions.resize(capacity);
        ao_offsets.resize(capacity);
        if (!Stages::of(p).ambient_set) return;
        const AmbientSet set = ambient_directions(ambient_subdivisions(p), ao_directions, ao_offsets);
        ao_directions.resize(static_cast<std::size_t>(set.kept));
        ao_offsets.resize(static_cast<std::size_t>(set.kept));
        ao_total = set.vertices;
    }
};

// A shading call with the tracers: normals, the diffuse term, the sun visibility and the
// ambient occlusion of the enabled stages, the composition. `normals` and `photon_map` are
// scratch of width x height entries.
inline void shade_traced(const Parameters& p, const float* heights, float* diffuse, float* sun_visibility,
                         float* ambient_occlusion, float* color_r, float* color_g, float* color_b,
                         const float* multiplier_r, const float* multiplier_g, const float* multiplier_b,
                         Normal* normals, int* photon_map) {
    const Stages stages = Stages::of(p);
    normals_and_photon_map(p, heights, normals, photon_map);
    if (stages.diffuse) diffuse_light(p, normals, diffuse);
    const RaySets rays(p);
    if (stages.shadows) raytrace_shadows(p, heights, rays.sun_directions, rays.sun_offsets, photon_map, sun_visibility);
    if (stages.ambient_set) {
        std::vector<std::int64_t> sums(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height), 0);
        raytrace_ao(p, heights, normals, rays.ao_directions, rays.ao_offsets, rays.ao_total, sums.data(),
                    ambient_occlusion);
    }
    compose_light(p, diffuse, sun_visibility, ambient_occlusion, multiplier_r, multiplier_g, multiplier_b, color_r,
                  color_g, color_b);
}

// A shading call without tracers: normals, the diffuse term with the sun, the composition.
// `normals` and `photon_map` are scratch of width x height entries.
inline void shade(const Parameters& p, const float* heights, float* diffuse, const float* sun_visibility,
                  const float* ambient_occlusion, float* color_r, float* color_g, float* color_b,
                  const float* multiplier_r, const float* multiplier_g, const float* multiplier_b, Normal* normals,
                  int* photon_map) {
    normals_and_photon_map(p, heights, normals, photon_map);
    if (Stages::of(p).diffuse) diffuse_light(p, normals, diffuse);
    compose_light(p, diffuse, sun_visibility, ambient_occlusion, multiplier_r, multiplier_g, multiplier_b, color_r,
                  color_g, color_b);
}

}  // namespace lighting::reference
