// Hybrid ambient occlusion as plain host loops over host arrays, on the same per-cell arithmetic
// as the kernels and with their loop shapes: the yardstick the kernels are checked and measured
// against. Not part of the library; tests and benchmarks include it.
#pragma once

#include "lighting/lighting_reference.hpp"
#include "lighting/occlusion_level_cell.hpp"
#include "resampling/magic_arithmetic.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace lighting::reference {

// Runs f(y, x) over a rows x columns grid, rows spread over the team, as a grid kernel.
template <class F>
inline void for_each_row_cell(std::int64_t rows, std::int64_t columns, F&& f) {
    const bool parallel = rows * columns >= 16384;
#pragma omp parallel for schedule(static) if (parallel)
    for (std::int64_t y = 0; y < rows; ++y)
        for (std::int64_t x = 0; x < columns; ++x) f(y, x);
}

// The ambient occlusion of p's hybrid mode: the heights halved down the pyramid, the coarsest
// level traced with the given directions over `total`, the occlusion doubled back up and
// corrected on the full grid. `normals` are the full grid's.
inline void hybrid_ao(const Parameters& p, const float* heights, const Normal* normals,
                      std::span<const Direction> directions, std::span<const Offset> offsets, std::int32_t total,
                      float* ambient_occlusion) {
    using stencil::index_t;
    struct Level {
        index_t rows, columns;
        std::vector<float> heights, lowpass, occlusion;  // the root's live in the caller's arrays
        std::size_t cells() const { return static_cast<std::size_t>(rows * columns); }
        Parameters sized(const Parameters& p) const {
            Parameters q = p;
            q.height = static_cast<std::int32_t>(rows);
            q.width = static_cast<std::int32_t>(columns);
            return q;
        }
    };
    const int depth = occlusion_levels(p, p.height, p.width);
    std::vector<Level> levels(static_cast<std::size_t>(depth));
    levels[0].rows = p.height;
    levels[0].columns = p.width;
    const auto heights_of = [&](int k) { return k == 0 ? heights : levels[k].heights.data(); };

    // Down: each level's heights halved from the one above.
    for (int k = 1; k < depth; ++k) {
        const Level& fine = levels[k - 1];
        Level& level = levels[k];
        level.rows = fine.rows / 2;
        level.columns = fine.columns / 2;
        level.heights.resize(level.cells());
        const float* src = heights_of(k - 1);
        for_each_row_cell(level.rows, level.columns, [&](std::int64_t y, std::int64_t x) {
            level.heights[y * level.columns + x] = resampling::downsample_magic_value(
                src, static_cast<int>(fine.rows), static_cast<int>(fine.columns), static_cast<int>(y),
                static_cast<int>(x));
        });
    }

    // The coarsest level traced at its own size.
    Level& coarsest = levels.back();
    const Parameters traced = coarsest.sized(p);
    float* traced_occlusion = ambient_occlusion;
    if (depth > 1) {
        coarsest.occlusion.resize(coarsest.cells());
        traced_occlusion = coarsest.occlusion.data();
    }
    {
        std::vector<Normal> coarse_normals(coarsest.cells());
        std::vector<int> photons(coarsest.cells());
        std::vector<std::int64_t> sums(coarsest.cells(), 0);
        normals_and_photon_map(traced, heights_of(depth - 1), coarse_normals.data(), photons.data());
        raytrace_ao(traced, heights_of(depth - 1), coarse_normals.data(), directions, offsets, total, sums.data(),
                    traced_occlusion);
    }
    if (depth == 1) return;

    // Up: low-pass heights and occlusion doubled one level at a time.
    std::vector<float> root_lowpass(levels[0].cells());
    for (int k = depth - 1; k > 0; --k) {
        const Level& coarse = levels[k];
        Level& fine = levels[k - 1];
        const float* coarse_lowpass = k == depth - 1 ? coarse.heights.data() : coarse.lowpass.data();
        const float* coarse_occlusion = coarse.occlusion.data();
        float* fine_lowpass = root_lowpass.data();
        float* fine_occlusion = ambient_occlusion;
        if (k > 1) {
            fine.lowpass.resize(fine.cells());
            fine.occlusion.resize(fine.cells());
            fine_lowpass = fine.lowpass.data();
            fine_occlusion = fine.occlusion.data();
        }
        const int rows = static_cast<int>(coarse.rows), columns = static_cast<int>(coarse.columns);
        for_each_row_cell(fine.rows, fine.columns, [&](std::int64_t y, std::int64_t x) {
            const std::int64_t i = y * fine.columns + x;
            const int yi = static_cast<int>(y), xi = static_cast<int>(x);
            fine_lowpass[i] = resampling::upsample_magic(coarse_lowpass, rows, columns, yi, xi);
            fine_occlusion[i] = resampling::upsample_magic(coarse_occlusion, rows, columns, yi, xi);
        });
    }

    // The correction of the root, rows as the kernel's row items.
    std::vector<float> normal_z(levels[0].cells());
    for_each_cell(p, [&](std::int64_t i) { normal_z[i] = normals[i].z(); });
    const CorrectionScalars k = correction_scalars(p, levels[1].columns, depth);
    const index_t columns = p.width;
    const float* lowpass = root_lowpass.data();
    const float* nz = normal_z.data();
    float* a = ambient_occlusion;
    for_each_neighbourhood(p, heights, [=](index_t y, index_t x, const Neighbours& around) ORVO_STENCIL_INLINE {
        const index_t c = y * columns + x;
        a[c] = corrected_occlusion(heights[c], around, lowpass[c], nz[c], a[c], k);
    });
}

// A shading call in hybrid mode with the ambient occlusion on and the sun's shadows off: normals,
// the diffuse term, the hybrid occlusion, the composition. `normals` and `photon_map` are
// scratch of width x height entries.
inline void shade_hybrid(const Parameters& p, const float* heights, float* diffuse, float* ambient_occlusion,
                         float* color_r, float* color_g, float* color_b, Normal* normals, int* photon_map) {
    normals_and_photon_map(p, heights, normals, photon_map);
    if (Stages::of(p).diffuse) diffuse_light(p, normals, diffuse);
    const RaySets rays(p);
    hybrid_ao(p, heights, normals, rays.ao_directions, rays.ao_offsets, rays.ao_total, ambient_occlusion);
    compose_light(p, diffuse, nullptr, ambient_occlusion, nullptr, nullptr, nullptr, color_r, color_g, color_b);
}

}  // namespace lighting::reference
