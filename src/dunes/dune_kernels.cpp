/*
 * Submits the kernels of one dune time step and of the closing streak map on the queue without
 * waiting. Each kernel reads and writes the device arrays of StepGrids and takes its constants
 * from StepValues. Each kernel reads what the one before it wrote, so time_step's order is the
 * order of dependence: blur the height, derive transport directions from the blur, exposure from
 * those directions, saltation into delta, then layer updates that fold delta into the layers
 * between the avalanche passes.
 */
#include "dunes/dune_kernels.hpp"

#include "dunes/dune_cell.hpp"
#include "resampling/blur.hpp"
#include "runtime/stencil_launcher.hpp"

#include <cstddef>
#include <cstdint>

namespace arrakis::kernels {

namespace {

// The same radius is used in all four half passes; smallest_side (26) in dune_parameters.hpp is
// sized for the 2 x 12 + 2 samples this radius needs.
constexpr float blur_radius = 12.0f;

// The range is (rows, cols), so in every kernel below it[0] is y and it[1] is x.
sycl::range<2> grid_range(const StepValues& v) {
    return {static_cast<std::size_t>(v.rows), static_cast<std::size_t>(v.cols)};
}

}  // namespace

void blur_height(sycl::queue& q, const StepGrids& g, const StepValues& v) {
    // Only cols is passed as the line length; this relies on accepts() requiring a square grid.
    const int n = static_cast<int>(v.cols);
    // The passes alternate between two buffers: height to scratch, scratch to blurred_height, back
    // to scratch, and back to blurred_height. The result therefore ends in blurred_height and
    // height is left unchanged.
    blur::detail::fastblur_half_pass<true, true>(q, g.height, g.blur_scratch, n, blur_radius);
    blur::detail::fastblur_half_pass<true, false>(q, g.blur_scratch, g.blurred_height, n, blur_radius);
    blur::detail::fastblur_half_pass<true, true>(q, g.blurred_height, g.blur_scratch, n, blur_radius);
    blur::detail::fastblur_half_pass<true, false>(q, g.blur_scratch, g.blurred_height, n, blur_radius);
}

void directions(sycl::queue& q, const StepGrids& g, const StepValues& v) {
    const float* b = g.blurred_height;
    float* wind_x = g.wind_x;
    float* wind_y = g.wind_y;
    const stencil::index_t cols = v.cols;
    const stencil::index_t rows = v.rows;
    const float inv = v.inv_cell_size;
    const sycl::float2 wind = v.wind;
    // Both wind components of a cell are written at the same flat index, y x cols + x.
    const auto store = [=](stencil::index_t y, stencil::index_t x, sycl::float2 d) {
        wind_x[y * cols + x] = d.x();
        wind_y[y * cols + x] = d.y();
    };
    // The launcher is given two cell functions. The first indexes all eight neighbours directly.
    // The second clamps them to the grid.
    StencilLauncher(q).parallel_for(
        q, grid_range(v),
        [=](stencil::index_t y, stencil::index_t x) {
            const stencil::index_t row = y * cols;
            // row - cols and row + cols are the flat offsets of the rows above and below, and x -
            // 1 and x + 1 are the columns beside it.
            store(y, x, transport_direction(b, row - cols, row, row + cols, x - 1, x, x + 1, inv, wind));
        },
        [=](stencil::index_t y, stencil::index_t x) {
            // Clamping repeats the edge row or column: at y = 0 the row above is row 0 itself, and
            // at y = rows - 1 the row below is that same row.
            const stencil::index_t ym = y > 0 ? y - 1 : 0, yp = y + 1 < rows ? y + 1 : y;
            const stencil::index_t xm = x > 0 ? x - 1 : 0, xp = x + 1 < cols ? x + 1 : x;
            store(y, x, transport_direction(b, ym * cols, y * cols, yp * cols, xm, x, xp, inv, wind));
        });
}

// Exposure walks the unblurred height, but along the wind directions that directions() derived
// from the blurred surface.
void exposure(sycl::queue& q, const StepGrids& g, const StepValues& v) {
    const float* height = g.height;
    const float* wind_x = g.wind_x;
    const float* wind_y = g.wind_y;
    float* out = g.exposure;
    const std::uint32_t cols = v.cols;
    const sycl::float2 extent = v.extent;
    const float k = v.cell_size;
    q.parallel_for(grid_range(v), [=](sycl::item<2> it) {
        const auto y = static_cast<std::uint32_t>(it[0]);
        const auto x = static_cast<std::uint32_t>(it[1]);
        out[y * cols + x] = exposure_at(height, wind_x, wind_y, x, y, cols, extent, k);
    });
}

// Each cell lifts an amount from its own sand, cell size and exposure. It writes only into delta;
// sand and height change later, in the layer_update that follows.
void saltation(sycl::queue& q, const StepGrids& g, const StepValues& v, std::int32_t step) {
    const float* sand = g.sand;
    const float* exposure = g.exposure;
    float* delta = g.delta;
    const float* wind_x = g.wind_x;
    const float* wind_y = g.wind_y;
    const std::uint32_t cols = v.cols;
    const float k = v.cell_size;
    const sycl::vec<unsigned, 2> size = v.size;
    const sycl::float2 extent = v.extent;
    q.parallel_for(grid_range(v), [=](sycl::item<2> it) {
        const auto y = static_cast<std::uint32_t>(it[0]);
        const auto x = static_cast<std::uint32_t>(it[1]);
        const std::uint32_t i = y * cols + x;
        const float amount = lifted_amount(sand[i], k, exposure[i]);
        arrakis::saltation(x, y, exposure, delta, size, extent, amount, step, wind_x, wind_y);
    });
}

// Each work item touches only its own flat index, folding delta into sand and height with that
// cell's bedrock.
void layer_update(sycl::queue& q, const StepGrids& g, const StepValues& v) {
    float* sand = g.sand;
    float* delta = g.delta;
    float* height = g.height;
    const float* bedrock = g.bedrock;
    const std::uint32_t cols = v.cols;
    q.parallel_for(grid_range(v), [=](sycl::item<2> it) {
        update_layers(static_cast<std::uint32_t>(it[0]) * cols + static_cast<std::uint32_t>(it[1]), sand, delta,
                      height, bedrock);
    });
}

// Each cell passes its own height and sand, with the pass's threshold and halve flag, to the
// per-cell avalanche, which writes into delta.
void avalanche(sycl::queue& q, const StepGrids& g, const StepValues& v, float threshold, bool halve) {
    const float* height = g.height;
    const float* sand = g.sand;
    float* delta = g.delta;
    const std::uint32_t cols = v.cols;
    const std::int32_t rows = v.rows;
    q.parallel_for(grid_range(v), [=](sycl::item<2> it) {
        const auto y = static_cast<std::uint32_t>(it[0]);
        const auto x = static_cast<std::uint32_t>(it[1]);
        const std::uint32_t i = y * cols + x;
        arrakis::avalanche(x, y, height, delta, static_cast<std::int32_t>(cols), rows, height[i], threshold, halve,
                           sand[i]);
    });
}

void output_map(sycl::queue& q, const StepGrids& g, const StepValues& v) {
    const std::uint32_t cols = v.cols;
    const auto rows = static_cast<std::uint32_t>(v.rows);
    const sycl::vec<unsigned, 2> size = v.size;
    const std::uint32_t trace_steps = v.trace_steps;
    const float* wind_x = g.wind_x;
    const float* wind_y = g.wind_y;
    const sycl::float2 extent = v.extent;
    const float half = v.half;
    const float scale = v.scale;
    float* output = g.output;
    // There is one particle per 256 cells, e.g. a 512 x 512 grid has 262144 cells and traces 1024
    // particles; the smallest accepted grid, 26 x 26, traces 2.
    const std::uint64_t particles = (static_cast<std::uint64_t>(rows) * cols) >> 8;
    q.parallel_for(sycl::range<1>(static_cast<std::size_t>(particles)), [=](sycl::item<1> it) {
        trace_particle(static_cast<std::uint32_t>(it[0]), cols, rows, size, trace_steps, wind_x, wind_y, extent, half,
                       scale, output);
    });
}

// output_map is not part of a step; the run submits it once after the last step.
void time_step(sycl::queue& q, const StepGrids& g, const StepValues& v, std::int32_t step) {
    blur_height(q, g, v);
    directions(q, g, v);
    exposure(q, g, v);
    saltation(q, g, v, step);
    layer_update(q, g, v);
    // Passes 0 to 7 use the repose threshold without halving. Passes 8 and 9 use threshold 0 with
    // halving. Each pass is followed by its own layer update, so the next pass sees the moved
    // sand.
    for (int pass = 0; pass < 10; ++pass) {
        const bool smoothing = pass >= 8;
        avalanche(q, g, v, smoothing ? 0.0f : v.repose_drop, smoothing);
        layer_update(q, g, v);
    }
}

}  // namespace arrakis::kernels
