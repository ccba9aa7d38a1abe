// The line marcher of the ray tracers: straight lines across the height grid in 16.16 fixed
// point, carrying a horizon height that drops by a fixed amount per step; a cell that rises
// above the horizon sees the light direction and receives the tracer's contribution.
//
// One work item marches one line of one direction. The tracers differ only in four points,
// supplied by a Variant:
//   initial(x, y, sx, sy)  the horizon height at the start position
//   reseed(x, y, sx, sy)   the horizon height after a coordinate wrapped
//   here(x, y)             the height at the current position
//   lit(row, column)       the contribution of a lit cell
//
// Grids need not be square: lines run across the minor axis's extent and each makes as many
// steps as the major axis has cells, with a period and a clamp bound per axis. Callers keep
// both extents at most 32767, so that a period fits in 32 bits. Callable in kernels and in host loops.
#pragma once

#include "lighting/lighting_parameters.hpp"
#include "runtime/checked_int.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace lighting {

// A 16.16 fixed-point number: the value times 65536.
using Fixed = std::int32_t;

inline Fixed to_fixed(float value) { return checked_int<std::int32_t>(value * 65536.0f); }

// Extents beyond this leave a period (extent << 16) outside 32 bits.
inline constexpr std::int32_t max_march_extent = 32767;

// A lit cell's contribution added atomically into a grid of integer sums (the tracers' kernels).
template <class Int>
struct AtomicAdd {
    Int* cells;
    void operator()(std::int64_t cell, Int value) const {
        sycl::atomic_ref<Int, sycl::memory_order::relaxed, sycl::memory_scope::device,
                         sycl::access::address_space::global_space>(cells[cell])
            .fetch_add(value);
    }
};

// What the marcher needs of a grid, derived once per pass.
struct MarchGrid {
    std::int32_t width;   // columns
    std::int32_t height;  // rows
    float k;              // height-value change per cell of travel along a slope of one

    static MarchGrid of(const Parameters& p) {
        return {p.width, p.height, p.terrain_size / (static_cast<float>(p.width) * p.height_scale)};
    }
    // Work items per direction: every line of either orientation; the surplus idles.
    std::int64_t lines_per_direction() const { return width > height ? width : height; }
    std::int64_t items(std::int32_t directions) const {
        return directions > 0 ? directions * lines_per_direction() : 0;
    }
};

// Work-group size of the marching kernels, and the global size: items rounded up to it.
inline constexpr std::size_t march_group = 16;
inline std::size_t march_global_size(std::int64_t items) {
    return (static_cast<std::size_t>(items) + (march_group - 1)) & ~(march_group - 1);
}

// The bilinear height at (x, y), each index clamped to its own axis.
inline float interpolate_bilinear(Fixed x, Fixed y, const float* heights, std::int32_t width, std::int32_t height) {
    const float u = sycl::fma(static_cast<float>(x), 1.5258789e-5f, -0.5f);
    const float v = sycl::fma(static_cast<float>(y), 1.5258789e-5f, -0.5f);
    const std::int32_t i = static_cast<std::int32_t>(u), j = static_cast<std::int32_t>(v);
    const auto clamp = [](std::int32_t a, std::int32_t hi) { return a < 0 ? 0 : (a > hi ? hi : a); };
    const std::int32_t x0 = clamp(i, width - 1), x1 = clamp(i + 1, width - 1);
    const std::int32_t y0 = clamp(j, height - 1), y1 = clamp(j + 1, height - 1);
    const float tx = u - static_cast<float>(x0), ty = v - static_cast<float>(y0);
    const std::int64_t r0 = static_cast<std::int64_t>(y0) * width, r1 = static_cast<std::int64_t>(y1) * width;
    const float top = (1.0f - tx) * heights[r0 + x0] + tx * heights[r0 + x1];
    const float bottom = (1.0f - tx) * heights[r1 + x0] + tx * heights[r1 + x1];
    return top + (bottom - top) * ty;
}

// Marches line `line` of direction d, whose lines start at offset o inside their cells.
template <class Variant>
inline void march_line(const MarchGrid& g, const sycl::vec<float, 3>& d, const sycl::vec<float, 2>& o,
                       std::int64_t line, Variant& variant) {
    const float dx = d.x(), dy = d.y(), dz = d.z();
    // A direction with a non-finite component has no course: it lights nothing.
    if (!(sycl::isfinite(dx) && sycl::isfinite(dy) && sycl::isfinite(dz))) return;
    const float ax = sycl::fabs(dx), ay = sycl::fabs(dy);
    const bool x_major = ax > ay;  // ties and a vertical direction march along y
    const std::int32_t major_extent = x_major ? g.width : g.height;
    const std::int32_t minor_extent = x_major ? g.height : g.width;
    if (line >= minor_extent) return;
    const std::int32_t l = static_cast<std::int32_t>(line);

    if (ax == 0.0f && ay == 0.0f) {
        // Straight up lights every cell of the line (column l), straight down none.
        if (dz > 0.0f)
            for (std::int32_t row = 0; row < g.height; ++row) variant.lit(row, l);
        return;
    }

    const float m = x_major ? ax : ay;
    const float step_x = -dx / m, step_y = -dy / m;
    const float drop = (g.k * dz) / m;
    const Fixed sx = to_fixed(step_x), sy = to_fixed(step_y);
    const Fixed period_x = g.width << 16, period_y = g.height << 16;

    Fixed x, y;
    if (x_major) {
        y = (l << 16) + to_fixed(o.y());
        x = step_x > 0.0f ? to_fixed(o.x()) : period_x - 65536 + to_fixed(o.x());
    } else {
        x = (l << 16) + to_fixed(o.x());
        y = step_y > 0.0f ? to_fixed(o.y()) : period_y - 65536 + to_fixed(o.y());
    }

    float horizon = variant.initial(x, y, sx, sy);
    for (std::int32_t i = 0; i < major_extent; ++i) {
        bool wrapped = false;
        if (x < 0) {
            x += period_x;
            wrapped = true;
        } else if (x >= period_x) {
            x -= period_x;
            wrapped = true;
        }
        if (y < 0) {
            y += period_y;
            wrapped = true;
        } else if (y >= period_y) {
            y -= period_y;
            wrapped = true;
        }
        if (wrapped) horizon = variant.reseed(x, y, sx, sy);
        horizon -= drop;
        const float h = variant.here(x, y);
        if (!(horizon >= h)) {  // strictly higher; a NaN horizon counts as lit
            variant.lit(y >> 16, x >> 16);
            horizon = h;
        }
        x += sx;
        y += sy;
    }
}

// The tracers' marching kernel, launched from a command group: item g marches line g % L of
// direction s = g / L (L lines a direction), one item per line of each direction, on groups of
// march_group items. make(s, d) gives the variant of direction s, whose vector is d.
template <class Directions, class Offsets, class MakeVariant>
void parallel_march(sycl::handler& cgh, const MarchGrid& grid, std::int64_t items, Directions directions,
                    Offsets offsets, MakeVariant make) {
    const std::int64_t lines = grid.lines_per_direction();
    cgh.parallel_for(sycl::nd_range<1>(march_global_size(items), march_group), [=](sycl::nd_item<1> it) {
        const std::int64_t g = static_cast<std::int64_t>(it.get_global_id(0));
        if (g >= items) return;
        const std::int64_t s = g / lines;
        const sycl::vec<float, 3> d = directions[s];
        auto variant = make(s, d);
        march_line(grid, d, offsets[s], g % lines, variant);
    });
}

// One tracer's marching kernel over the first n of `directions` (starting at `offsets` inside
// their cells), submitted to q unless it has no items. The command group reads the heights, the
// directions and the offsets; bind(cgh, h) requests the tracer's other accessors and returns its
// make(s, d) for parallel_march, given the heights accessor h (whose pointer make takes inside
// the kernel). Waits for nothing.
template <class Bind>
void submit_march(sycl::queue& q, const MarchGrid& grid, std::int32_t n, sycl::buffer<float, 2>& heights,
                  sycl::buffer<sycl::vec<float, 3>, 1>& directions, sycl::buffer<sycl::vec<float, 2>, 1>& offsets,
                  Bind bind) {
    const std::int64_t items = grid.items(n);
    if (items <= 0) return;
    q.submit([&](sycl::handler& cgh) {
        sycl::accessor h(heights, cgh, sycl::read_only);
        sycl::accessor dirs(directions, cgh, sycl::read_only);
        sycl::accessor offs(offsets, cgh, sycl::read_only);
        parallel_march(cgh, grid, items, dirs, offs, bind(cgh, h));
    });
}

// The shadow tracer's variant points: bilinear heights; a lit cell counts 1. `Add` adds an
// integer to a cell of the count grid (atomically where items run in parallel).
template <class Add>
struct ShadowVariant {
    const float* heights;
    std::int32_t width, height;
    Add add;

    float at(Fixed x, Fixed y) const { return interpolate_bilinear(x, y, heights, width, height); }
    float initial(Fixed x, Fixed y, Fixed sx, Fixed sy) const { return at(x - sx, y - sy); }
    float reseed(Fixed x, Fixed y, Fixed sx, Fixed sy) const { return at(x - sx, y - sy); }
    float here(Fixed x, Fixed y) const { return at(x, y); }
    void lit(std::int32_t row, std::int32_t column) const { add(static_cast<std::int64_t>(row) * width + column, 1); }
};

// The occlusion tracer's variant points: nearest-cell heights; a lit cell adds the cosine
// between its normal and the direction in units of 1/262144.
template <class Add>
struct OcclusionVariant {
    const float* heights;
    const sycl::vec<float, 3>* normals;
    std::int32_t width, height;
    sycl::vec<float, 3> scaled;  // the direction times 262144
    Add add;

    float cell(std::int32_t row, std::int32_t column) const {
        return heights[static_cast<std::int64_t>(row) * width + column];
    }
    float clamped(Fixed x, Fixed y) const {
        const auto clamp = [](std::int32_t a, std::int32_t hi) { return a < 0 ? 0 : (a > hi ? hi : a); };
        return cell(clamp(y >> 16, height - 1), clamp(x >> 16, width - 1));
    }
    // The start cell is inside the grid for offsets in [0, 1); the clamp keeps others inside too.
    float initial(Fixed x, Fixed y, Fixed, Fixed) const { return clamped(x, y); }
    float reseed(Fixed x, Fixed y, Fixed, Fixed) const { return clamped(x, y); }
    float here(Fixed x, Fixed y) const { return cell(y >> 16, x >> 16); }
    void lit(std::int32_t row, std::int32_t column) const {
        const std::int64_t c = static_cast<std::int64_t>(row) * width + column;
        add(c, occlusion_contribution(normals[c], scaled));
    }

    static sycl::vec<float, 3> scale(const sycl::vec<float, 3>& d) {
        return {d.x() * 262144.0f, d.y() * 262144.0f, d.z() * 262144.0f};
    }
    static std::int32_t occlusion_contribution(const sycl::vec<float, 3>& n, const sycl::vec<float, 3>& s) {
        float sum = n.x() * s.x();
        sum = sycl::fma(n.y(), s.y(), sum);
        sum = sycl::fma(n.z(), s.z(), sum);
        return checked_int<std::int32_t>(sum);
    }
};

// Per-cell resolves. Occlusion sums are 64-bit: a flat cell passes 2^31 at six subdivisions.
inline float shadow_visibility(std::int32_t count, float scale) { return static_cast<float>(count) * scale; }
inline float occlusion_value(std::int64_t sum, float scale) {
    const float v = static_cast<float>(sum) * scale;
    return sycl::fmax(0.0f, v);
}
inline float occlusion_scale(std::int32_t total) { return 1.5258789e-5f / static_cast<float>(total); }

}  // namespace lighting
