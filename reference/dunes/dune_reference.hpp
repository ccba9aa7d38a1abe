// The dune model as plain OpenMP loops over std::vector grids, on the same per-cell
// functions, blur and order of kernels as the device code: the yardstick the kernels are
// checked and measured against. Not part of the library; tests and benchmarks include it.
#pragma once

#include "dunes/dune_cell.hpp"
#include "dunes/dune_parameters.hpp"
#include "resampling/blur_line.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace arrakis::reference {

// Small grids run on the calling thread, as the runtime runs small ranges.
inline bool worth_a_team(std::int64_t items) { return items >= 16384; }

struct Grids {
    std::int64_t rows = 0, cols = 0;
    std::vector<float> height, sand, bedrock, delta, output;
    std::vector<float> blur_scratch, exposure, blurred_height, wind_x, wind_y;
};

// The level over copies of the host's grids: bedrock saved, height = ground + sand, output and
// delta cleared, the direction grids holding the plain wind.
inline Grids make_grids(const std::vector<float>& ground, const std::vector<float>& sand, std::int64_t rows,
                        std::int64_t cols) {
    const auto n = static_cast<std::size_t>(rows * cols);
    Grids g;
    g.rows = rows;
    g.cols = cols;
    g.bedrock = ground;
    g.sand = sand;
    g.height.resize(n);
    for (std::size_t i = 0; i < n; ++i) g.height[i] = ground[i] + sand[i];
    g.delta.assign(n, 0.0f);
    g.output.assign(n, 0.0f);
    g.blur_scratch.assign(n, 0.0f);
    g.exposure.assign(n, 0.0f);
    g.blurred_height.assign(n, 0.0f);
    g.wind_x.assign(n, 1.0f);
    g.wind_y.assign(n, 0.0f);
    return g;
}

// One blur pass over the square grid: every line of src into dst, in the same layout or transposed.
inline void blur_pass(const std::vector<float>& src, std::vector<float>& dst, int n, bool keep_layout) {
    const blur::Window win = blur::make_window(12.0f);
    const bool team = n >= 256;
#pragma omp parallel for schedule(static) if (team)
    for (int line = 0; line < n; ++line) {
        float* d = dst.data();
        const std::int64_t size = n;
        blur::blur_line(src.data() + line * size, n, win, [&](int k, float value) {
            if (keep_layout)
                d[line * size + k] = value;
            else
                d[k * size + line] = value;
        });
    }
}

// Runs cell(y, x) over the grid, rows split between the team.
template <class Cell>
void each_cell(const Grids& g, Cell&& cell) {
    const bool team = worth_a_team(g.rows * g.cols);
#pragma omp parallel for schedule(static) if (team)
    for (std::int64_t y = 0; y < g.rows; ++y)
        for (std::int64_t x = 0; x < g.cols; ++x) cell(static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(x));
}

inline void directions(Grids& g, const StepValues& v) {
    const float* b = g.blurred_height.data();
    const std::int64_t cols = g.cols, rows = g.rows;
    each_cell(g, [&](std::uint32_t y, std::uint32_t x) {
        const std::int64_t ym = y > 0 ? y - 1 : 0, yp = y + 1 < rows ? y + 1 : y;
        const std::int64_t xm = x > 0 ? x - 1 : 0, xp = x + 1 < cols ? x + 1 : x;
        const sycl::float2 d = transport_direction(b, ym * cols, y * cols, yp * cols, xm, x, xp, v.inv_cell_size, v.wind);
        g.wind_x[y * cols + x] = d.x();
        g.wind_y[y * cols + x] = d.y();
    });
}

inline void layer_update(Grids& g) {
    each_cell(g, [&](std::uint32_t y, std::uint32_t x) {
        update_layers(y * static_cast<std::uint32_t>(g.cols) + x, g.sand.data(), g.delta.data(), g.height.data(),
                      g.bedrock.data());
    });
}

inline void time_step(Grids& g, const StepValues& v, std::int32_t step) {
    const int n = static_cast<int>(g.cols);
    blur_pass(g.height, g.blur_scratch, n, true);
    blur_pass(g.blur_scratch, g.blurred_height, n, false);
    blur_pass(g.blurred_height, g.blur_scratch, n, true);
    blur_pass(g.blur_scratch, g.blurred_height, n, false);
    directions(g, v);
    each_cell(g, [&](std::uint32_t y, std::uint32_t x) {
        g.exposure[y * v.cols + x] =
            exposure_at(g.height.data(), g.wind_x.data(), g.wind_y.data(), x, y, v.cols, v.extent, v.cell_size);
    });
    each_cell(g, [&](std::uint32_t y, std::uint32_t x) {
        const std::uint32_t i = y * v.cols + x;
        saltation(x, y, g.exposure.data(), g.delta.data(), v.size, v.extent,
                  lifted_amount(g.sand[i], v.cell_size, g.exposure[i]), step, g.wind_x.data(), g.wind_y.data());
    });
    layer_update(g);
    for (int pass = 0; pass < 10; ++pass) {
        const bool smoothing = pass >= 8;
        each_cell(g, [&](std::uint32_t y, std::uint32_t x) {
            const std::uint32_t i = y * v.cols + x;
            avalanche(x, y, g.height.data(), g.delta.data(), static_cast<std::int32_t>(v.cols), v.rows, g.height[i],
                      smoothing ? 0.0f : v.repose_drop, smoothing, g.sand[i]);
        });
        layer_update(g);
    }
}

inline void output_map(Grids& g, const StepValues& v) {
    std::fill(g.output.begin(), g.output.end(), 0.0f);
    const auto particles = static_cast<std::int64_t>((static_cast<std::uint64_t>(g.rows) * g.cols) >> 8);
    const bool team = particles >= 256;
#pragma omp parallel for schedule(static) if (team)
    for (std::int64_t id = 0; id < particles; ++id)
        trace_particle(static_cast<std::uint32_t>(id), v.cols, static_cast<std::uint32_t>(v.rows), v.size,
                       v.trace_steps, g.wind_x.data(), g.wind_y.data(), v.extent, v.half, v.scale, g.output.data());
}

// A whole run of `steps` time steps and the output map; the grids hold the results.
inline Grids simulate(const std::vector<float>& ground, const std::vector<float>& sand, const Parameters& p,
                      int steps) {
    Grids g = make_grids(ground, sand, p.height, p.width);
    const StepValues v = StepValues::from(p, p.height, p.width);
    for (int step = 0; step < steps; ++step) time_step(g, v, step);
    output_map(g, v);
    return g;
}

}  // namespace arrakis::reference
