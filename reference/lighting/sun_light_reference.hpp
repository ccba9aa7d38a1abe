// The sun-light integral as plain host loops over host arrays, on the same per-item and per-cell
// functions as the kernels and with their loop shapes (marching items spread over an OpenMP team
// as the kernel's work-groups, grids row by row): the yardstick the export is checked and measured
// against. Not part of the library; tests and benchmarks include it (and build sun_samples.cpp).
#pragma once

#include "lighting/lighting_reference.hpp"
#include "lighting/sun_light_integral.hpp"
#include "lighting/sun_samples.hpp"
#include "lighting/weighted_occlusion.hpp"
#include "resampling/magic_arithmetic.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace lighting::reference {

// The kept samples of a record, as the export makes them.
struct SunSampleSet {
    SunDays days;
    std::vector<Direction> directions;
    std::vector<Offset> offsets;
    std::vector<float> weights;

    explicit SunSampleSet(const Parameters& p) : days(*sun_days(p.first_day, p.last_day)) {
        const auto n = static_cast<std::size_t>(days.samples);
        directions.resize(n);
        offsets.resize(n);
        weights.resize(n);
        const auto kept = static_cast<std::size_t>(sun_samples(p, days, directions, offsets, weights));
        directions.resize(kept);
        offsets.resize(kept);
        weights.resize(kept);
    }
};

// Weighted occlusion of the given samples; `photon_map` is zero on entry and keeps the sums.
inline void raytrace_ao_sl(const Parameters& p, const float* heights, const Normal* normals,
                           std::span<const Direction> directions, std::span<const Offset> offsets,
                           std::span<const float> weights, float scale, int* photon_map, float* output) {
    const MarchGrid grid = MarchGrid::of(p);
    const std::int64_t items = grid.items(static_cast<std::int32_t>(directions.size()));
    const std::int64_t lines = grid.lines_per_direction();
#pragma omp parallel for schedule(static)
    for (std::int64_t g = 0; g < items; ++g) {
        const std::int64_t s = g / lines;
        auto variant = WeightedOcclusionVariant<HostAdd<int>>::make(heights, normals, grid.width, grid.height,
                                                                    directions[s], weights[s], HostAdd<int>{photon_map});
        march_line(grid, directions[s], offsets[s], g % lines, variant);
    }
    for_each_cell(p, [&](std::int64_t i) { output[i] = weighted_occlusion_value(photon_map[i], scale); });
}

// The integral of `heights` into `exposure` (p.width x p.height each); p must be runnable.
inline void sun_light_integral(const Parameters& p, const float* heights, float* exposure) {
    const SunSampleSet samples(p);
    const Parameters half = half_grid_record(p);
    const auto half_cells = static_cast<std::size_t>(half.width) * static_cast<std::size_t>(half.height);
    std::vector<float> half_heights(half_cells), half_exposure(half_cells);
    std::vector<Normal> normals(half_cells);
    std::vector<int> photon_map(half_cells);

    const std::int64_t half_columns = half.width;
    for_each_cell(half, [&](std::int64_t i) {
        half_heights[i] = resampling::downsample_magic_value(heights, p.height, p.width, static_cast<int>(i / half_columns),
                                                             static_cast<int>(i % half_columns));
    });
    normals_and_photon_map(half, half_heights.data(), normals.data(), photon_map.data());
    raytrace_ao_sl(half, half_heights.data(), normals.data(), samples.directions, samples.offsets, samples.weights,
                   sun_light_scale(samples.days.samples), photon_map.data(), half_exposure.data());
    const std::int64_t columns = p.width;
    for_each_cell(p, [&](std::int64_t i) {
        const float u = resampling::upsample_magic(half_exposure.data(), half.height, half.width,
                                                   static_cast<int>(i / columns), static_cast<int>(i % columns));
        exposure[i] = sun_exposure_value(u);
    });
}

}  // namespace lighting::reference
