// The per-item arithmetic of the cellular rendition, shared by its four kernels and the plain
// loops: the cell hash and random streams, a cell's feature point, weight and value, the top
// occupied cell of a column, its dilation, and the surface over a pixel.
#pragma once

#include "filters/cellular_plan.hpp"
#include "random/xorshift.hpp"
#include "runtime/checked_int.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>
#include <limits>

namespace cellular {

using Point = sycl::vec<float, 3>;

// FNV-1a over the three coordinates as whole 32-bit words, plus the seed.
inline std::uint32_t cell_hash(int X, int Y, int Z, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(X) ^ 2166136261u;
    h *= 16777619u;
    h ^= static_cast<std::uint32_t>(Y);
    h *= 16777619u;
    h ^= static_cast<std::uint32_t>(Z);
    h *= 16777619u;
    return h + seed;
}

// A cell's random stream: generator 0 is linear congruential (draws of 16 bits over 65535),
// any other is xorshift (its unit float). Both draw values in [0, 1].
template <int Generator>
struct CellStream {
    std::uint32_t state;
    explicit CellStream(std::uint32_t hash) : state(Generator == 0 ? hash : random_helpers::nonzero_state(hash)) {}
    float next() {
        if constexpr (Generator == 0) {
            state = state * 1402024253u + 586950981u;
            return static_cast<float>(state & 0xFFFFu) * 1.5259022e-5f;
        } else {
            state = random_helpers::xorshift32(state);
            return random_helpers::unit_float(state);
        }
    }
};

// What the cell items share.
struct CellSettings {
    int nx, ny;
    std::uint32_t seed;
    float jitter_x, jitter_y, jitter_z;
    float rqx, rqy, rcz;  // pixels per cell, normalised height per cell
    std::int64_t width, height;
    float shrink;
    bool masked;
};

inline CellSettings cell_settings(const Parameters& p, const CellGrid& g, bool masked) {
    return {g.nx, g.ny, p.seed, p.jitter_x, p.jitter_y, p.jitter_z, g.rqx, g.rqy, g.rcz, p.width, p.height, p.shrink, masked};
}

inline std::int64_t clamp_pixel(std::int64_t v, std::int64_t n) { return v < 0 ? 0 : (v > n - 1 ? n - 1 : v); }

// The jittered feature point of cell (X, Y, Z), its random value, and the pixel under the point
// (always inlined, so that a row's loop of draws becomes vector code).
struct CellDraw {
    float fx, fy, fz, value;
    int px, py;
};
template <int Generator>
[[gnu::always_inline]] inline CellDraw draw_cell(int X, int Y, int Z, const CellSettings& c) {
    CellStream<Generator> stream(cell_hash(X, Y, Z, c.seed));
    const float ux = stream.next(), uy = stream.next(), uz = stream.next(), value = stream.next();
    CellDraw d;
    d.fx = sycl::fma(ux - 0.5f, c.jitter_x, static_cast<float>(X) + 0.5f);
    d.fy = sycl::fma(uy - 0.5f, c.jitter_y, static_cast<float>(Y) + 0.5f);
    d.fz = sycl::fma(uz - 0.5f, c.jitter_z, static_cast<float>(Z) + 0.5f);
    d.value = value;
    d.px = static_cast<int>(clamp_pixel(checked_int(d.fx * c.rqx), c.width));
    d.py = static_cast<int>(clamp_pixel(checked_int(d.fy * c.rqy), c.height));
    return d;
}

// Cell i's arrays from its draw: the feature point, the weight (1 - gap when the point lies below
// the surface at the pixel under it, else 0) and the random value.
inline void store_cell(const CellDraw& d, std::int64_t i, const CellSettings& c, const float* heights,
                       const float* mask, Point* features, float* weights, float* values) {
    const std::int64_t pixel = std::int64_t{d.py} * c.width + d.px;
    const float g = c.masked ? c.shrink * mask[pixel] : c.shrink;
    weights[i] = d.fz * c.rcz < heights[pixel] ? 1.0f - g : 0.0f;
    features[i] = Point(d.fx, d.fy, d.fz);
    values[i] = d.value;
}

// Cell i (flat index), one item per cell.
template <int Generator>
inline void make_cell(int i, const CellSettings& c, const float* heights, const float* mask, Point* features,
                      float* weights, float* values) {
    store_cell(draw_cell<Generator>(i % c.nx - 2, (i / c.nx) % c.ny - 2, i / (c.nx * c.ny) - 2, c), i, c, heights,
               mask, features, weights, values);
}

// The nx cells of row `row` (row = (Y + 2) + ny (Z + 2)), one item per row of cells: the draws
// of 64 cells at a time (vector lanes), then their stores.
template <int Generator>
inline void make_cell_row(int row, const CellSettings& c, const float* heights, const float* mask, Point* features,
                          float* weights, float* values) {
    const int Y = row % c.ny - 2, Z = row / c.ny - 2;
    const std::int64_t first = std::int64_t{row} * c.nx;
    constexpr int chunk = 64;
    CellDraw draws[chunk];
    for (int x0 = 0; x0 < c.nx; x0 += chunk) {
        const int n = c.nx - x0 < chunk ? c.nx - x0 : chunk;
        for (int k = 0; k < n; ++k) draws[k] = draw_cell<Generator>(x0 + k - 2, Y, Z, c);
        for (int k = 0; k < n; ++k) store_cell(draws[k], first + x0 + k, c, heights, mask, features, weights, values);
    }
}

// An occupied cell has a weight that is neither 0 nor NaN.
inline bool occupied(float weight) { return weight != 0.0f && weight == weight; }

// The z coordinate of the highest occupied cell of column (x, y), or -3 for none.
inline int column_top(int x, int y, int nx, int ny, int nz, const float* weights) {
    for (int k = nz - 1; k >= 0; --k)
        if (occupied(weights[x + std::int64_t{nx} * (y + std::int64_t{ny} * k)])) return k - 2;
    return -3;
}

// The column tops of row y of columns (nx of them), one item per row: the levels scanned from the
// top down across the row, reading each level's weights in order, until every column has found
// its top; column_top's result for each.
inline void column_top_row(int y, int nx, int ny, int nz, const float* weights, int* tops) {
    int* row = tops + std::int64_t{y} * nx;
    for (int x = 0; x < nx; ++x) row[x] = -3;
    int open = nx;
    for (int k = nz - 1; k >= 0 && open > 0; --k) {
        const float* level = weights + std::int64_t{nx} * (y + std::int64_t{ny} * k);
        for (int x = 0; x < nx; ++x)
            if (row[x] == -3 && occupied(level[x])) {
                row[x] = k - 2;
                --open;
            }
    }
}

// The largest column top over the 3 x 3 columns around (x, y) that lie inside the map.
inline int dilated_top(int x, int y, int nx, int ny, const int* tops) {
    int best = -3;
    for (int r = y - 1; r <= y + 1; ++r)
        for (int c = x - 1; c <= x + 1; ++c)
            if (r >= 0 && r < ny && c >= 0 && c < nx) {
                const int t = tops[std::int64_t{r} * nx + c];
                best = t > best ? t : best;
            }
    return best;
}

// The 26 neighbours of a cell, as (dx, dy, dz): those of its own level first, then the level
// above, then the level below, each starting with the face neighbours. The bounds only tighten
// (lo rises, hi falls), so the order decides nothing but how soon an empty interval is found;
// the same-level planes, nearly vertical, usually find it first.
struct NeighbourOffsets {
    signed char d[26][3];
};
inline constexpr NeighbourOffsets neighbour_offsets = [] {
    NeighbourOffsets t{};
    int k = 0;
    const int planar[9][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const int dz : {0, 1, -1})
        for (const auto& xy : planar) {
            if (dz == 0 && xy[0] == 0 && xy[1] == 0) continue;
            t.d[k][0] = static_cast<signed char>(xy[0]);
            t.d[k][1] = static_cast<signed char>(xy[1]);
            t.d[k][2] = static_cast<signed char>(dz);
            ++k;
        }
    return t;
}();

// For each of the 9 candidates around the pixel's cell, at offset (ox, oy) = k % 3 - 1, k / 3 - 1,
// two orders in which to visit its neighbours: [0] those lying towards the pixel's cell first
// (their planes most often leave the line outside the candidate), the others as listed above;
// [1], once a top is known, the neighbours above first (their planes most often bring the
// candidate's top below it), then as [0].
struct NeighbourOrders {
    unsigned char j[2][9][26];
};
inline constexpr NeighbourOrders neighbour_orders = [] {
    NeighbourOrders t{};
    for (int above_first = 0; above_first < 2; ++above_first)
        for (int k = 0; k < 9; ++k) {
            const int ox = k % 3 - 1, oy = k / 3 - 1;
            unsigned char* order = t.j[above_first][k];
            int score[26] = {};
            for (int j = 0; j < 26; ++j) {
                const auto& o = neighbour_offsets.d[j];
                score[j] = 2 * (o[0] * ox + o[1] * oy) + (o[2] != 0 ? 1 : 0);  // toward the pixel: -2 each
                if (above_first != 0 && o[2] != 1) score[j] += 16;
                order[j] = static_cast<unsigned char>(j);
            }
            for (int a = 1; a < 26; ++a)  // stable insertion sort by score
                for (int b = a; b > 0 && score[order[b]] < score[order[b - 1]]; --b) {
                    const unsigned char x = order[b];
                    order[b] = order[b - 1];
                    order[b - 1] = x;
                }
        }
    return t;
}();

// The plane between a candidate and one neighbour: its unit normal n and the feature points'
// midpoint M, which depend on the two cells alone.
struct Plane {
    float nx, ny, nz, mx, my, mz;
};

// The plane between feature points fc and fn; false when they coincide.
inline bool plane_between(const Point& fc, const Point& fn, Plane& p) {
    const float ddx = fn.x() - fc.x(), ddy = fn.y() - fc.y(), ddz = fn.z() - fc.z();
    const float length2 = ddx * ddx + ddy * ddy + ddz * ddz;
    if (length2 == 0.0f) return false;
    const float inverse = sycl::rsqrt(length2);
    p = {ddx * inverse, ddy * inverse, ddz * inverse, (fc.x() + fn.x()) / 2.0f, (fc.y() + fn.y()) / 2.0f,
         (fc.z() + fn.z()) / 2.0f};
    return true;
}

// The top at pixel P of candidate cell C (gap g) cut by its neighbours' separating planes, each
// moved g towards C; false when the vertical line through P misses C's shrunk cell. Neighbours
// take part when dx² + (Yn - cy)² + dz² < 4 (rows measured from the pixel's cell row cy). A
// vertical plane (a neighbour at C's height) bounds nothing: the line is inside when on C's side
// of it or on it. A neighbour at C's own feature point is skipped. A top at or below `floor` is
// of no use to the caller (NaN: none is): false as soon as the top falls there (the bounds only
// tighten, so the order of the neighbours decides nothing but how soon). `order` picks the
// neighbours' order (the candidate's place around the pixel's cell, 4 for the centre).
inline bool candidate_top(float Px, float Py, int Xc, int Yc, int Z, int cy, float g, const CellGrid& grid,
                          const Point* features, float& top, float floor = std::numeric_limits<float>::quiet_NaN(),
                          int order = 4) {
    const std::int64_t own = grid.index(Xc, Yc, Z);
    float lo = 0.0f, hi = 3.4028235e38f;
    for (const unsigned char j : neighbour_orders.j[floor > 0.0f ? 1 : 0][order]) {
        const auto& o = neighbour_offsets.d[j];
        const int dx = o[0], Yn = Yc + o[1], dz = o[2];
        if (dx * dx + (Yn - cy) * (Yn - cy) + dz * dz >= 4) continue;
        Plane p;
        if (!plane_between(features[own], features[grid.index(Xc + dx, Yn, Z + dz)], p)) continue;
        const float vx = Px - p.mx + g * p.nx, vy = Py - p.my + g * p.ny;
        const float along = vy * p.ny + vx * p.nx;
        if (p.nz == 0.0f) {
            if (along > 0.0f) return false;
            continue;
        }
        const float t = along / p.nz + g * p.nz;
        const float h = (p.mz - t) * grid.rcz;
        if (p.nz > 0.0f)
            hi = h < hi ? h : hi;
        else
            lo = h > lo ? h : lo;
        if (lo > hi || hi <= floor) return false;
    }
    top = hi;
    return true;
}

// The planes between a cell and its 26 neighbours (in the order of neighbour_offsets), one per
// lane, for evaluating them all at once: computed once per cell and kept while a row of pixels
// uses it. Lanes 26 to 31 and neighbours at the cell's own feature point are unused.
struct CellPlanes {
    static constexpr int lanes = 32;
    alignas(32) float nx[lanes], ny[lanes], nz[lanes], mx[lanes], my[lanes], mz[lanes];
    alignas(32) int use[lanes];  // -1 where the lane is a plane, else 0

    // The planes of cell (Xc, Yc, Z), as plane_between gives them, lane by lane.
    void compute(int Xc, int Yc, int Z, const CellGrid& grid, const Point* features) {
        const Point fc = features[grid.index(Xc, Yc, Z)];
        const float cx = fc.x(), cy = fc.y(), cz = fc.z();
        alignas(32) float fx[lanes], fy[lanes], fz[lanes];
        for (int j = 0; j < lanes; ++j) {
            // The unused lanes take the cell's own point, as a coincident neighbour.
            const Point fn = j < 26 ? features[grid.index(Xc + neighbour_offsets.d[j][0], Yc + neighbour_offsets.d[j][1],
                                                          Z + neighbour_offsets.d[j][2])]
                                    : fc;
            fx[j] = fn.x();
            fy[j] = fn.y();
            fz[j] = fn.z();
        }
        for (int j = 0; j < lanes; ++j) {
            const float ddx = fx[j] - cx, ddy = fy[j] - cy, ddz = fz[j] - cz;
            const float length2 = ddx * ddx + ddy * ddy + ddz * ddz;
            const bool apart = length2 != 0.0f;
            const float inverse = sycl::rsqrt(apart ? length2 : 1.0f);
            nx[j] = apart ? ddx * inverse : 0.0f;
            ny[j] = apart ? ddy * inverse : 0.0f;
            nz[j] = apart ? ddz * inverse : 1.0f;
            mx[j] = (cx + fx[j]) / 2.0f;
            my[j] = (cy + fy[j]) / 2.0f;
            mz[j] = (cz + fz[j]) / 2.0f;
            use[j] = apart ? -1 : 0;
        }
    }
};

// The lanes that take part for a candidate in row cy - 1, cy or cy + 1 of the pixel's cell
// (index 0, 1, 2): dx² + (Yn - cy)² + dz² < 4.
struct RowLanes {
    alignas(32) int take[3][CellPlanes::lanes];
};
inline constexpr RowLanes row_lanes = [] {
    RowLanes t{};
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 26; ++j) {
            const auto& o = neighbour_offsets.d[j];
            const int dy = r - 1 + o[1];
            t.take[r][j] = o[0] * o[0] + dy * dy + o[2] * o[2] < 4 ? -1 : 0;
        }
    return t;
}();

// candidate_top over a cell's kept planes, every plane at once: the bounds are the least upper
// and the greatest lower plane height whatever the order, so the result is the same. `take`
// picks the lanes of the candidate's row (row_lanes).
inline bool candidate_top_lanes(float Px, float Py, float g, float rcz, const CellPlanes& c, const int* take,
                                float floor, float& top) {
    constexpr int n = CellPlanes::lanes;
    constexpr float largest = 3.4028235e38f;
    // Eight running bounds, one per lane of a vector register, folded at the end.
    constexpr int width = 8;
    alignas(32) float upper[width], lower[width];
    alignas(32) int outside[width];
    for (int l = 0; l < width; ++l) {
        upper[l] = largest;
        lower[l] = 0.0f;
        outside[l] = 0;
    }
    for (int b = 0; b < n; b += width)
        for (int l = 0; l < width; ++l) {
            const int j = b + l;
            const float vx = Px - c.mx[j] + g * c.nx[j], vy = Py - c.my[j] + g * c.ny[j];
            const float along = vy * c.ny[j] + vx * c.nx[j];
            const float t = along / c.nz[j] + g * c.nz[j];
            const float h = (c.mz[j] - t) * rcz;
            const bool in = (c.use[j] & take[j]) != 0;
            const bool rising = c.nz[j] > 0.0f, vertical = c.nz[j] == 0.0f;
            // NaN heights bound nothing, as in candidate_top.
            upper[l] = in && rising && h < upper[l] ? h : upper[l];
            lower[l] = in && !rising && !vertical && h > lower[l] ? h : lower[l];
            outside[l] |= in && vertical && along > 0.0f ? 1 : 0;
        }
    float hi = upper[0], lo = lower[0];
    int out = outside[0];
    for (int l = 1; l < width; ++l) {
        hi = upper[l] < hi ? upper[l] : hi;
        lo = lower[l] > lo ? lower[l] : lo;
        out |= outside[l];
    }
    if (out != 0 || lo > hi || hi <= floor) return false;
    top = hi;
    return true;
}

// The planes of the candidates a block of pixels visits, by cell, for the block's pixels taken
// column by column: a slot per (X mod 4, Y mod 8, Z mod 8) keeps each candidate while the block's
// columns pass it. A pixel visits 3 candidate columns and usually fewer than 8 levels, and the
// 8 rows of a block fewer than 8 candidate rows while cells are wider than about 1.5 pixels;
// narrower cells or steeper surfaces only recompute more often.
struct PlaneCache {
    static constexpr int slots = 256;
    std::int64_t cell[slots];
    CellPlanes planes[slots];

    PlaneCache() {
        for (std::int64_t& c : cell) c = -1;
    }
    const CellPlanes& of(int Xc, int Yc, int Z, std::int64_t index, const CellGrid& grid, const Point* features) {
        const int slot = (Xc & 3) | (Yc & 7) << 2 | (Z & 7) << 5;
        if (cell[slot] != index) {
            planes[slot].compute(Xc, Yc, Z, grid, features);
            cell[slot] = index;
        }
        return planes[slot];
    }
};

// Pixel (x, y): the highest top over the occupied candidate cells of the 3 x 3 columns around its
// cell, from the highest level its dilated column map allows down, one level past the first that
// gives a top above 0; the result and the winning cell's value (0 and 0 for none). `cache`, when
// given, keeps the candidates' planes for the next pixels of the block.
inline void surface_at(std::int64_t x, std::int64_t y, const CellGrid& grid, const int* dilated, const float* weights,
                       const Point* features, const float* values, float& height, float& value,
                       PlaneCache* cache = nullptr) {
    const float Px = grid.qx * static_cast<float>(x), Py = grid.qy * static_cast<float>(y);
    const int cx = checked_int(Px), cy = checked_int(Py);
    const std::int64_t c = clamp_pixel(std::int64_t{cx} + 2, grid.nx), r = clamp_pixel(std::int64_t{cy} + 2, grid.ny);
    const int top = dilated[r * grid.nx + c];
    const int z0 = top < grid.z_max - 1 ? top : grid.z_max - 1;
    float best = 0.0f, best_value = 0.0f;
    if (z0 > -2) {
        for (int Z = z0;; --Z) {
            const bool found_before = best > 0.0f;
            for (int Yc = cy - 1; Yc <= cy + 1; ++Yc)
                for (int Xc = cx - 1; Xc <= cx + 1; ++Xc) {
                    const std::int64_t cell = grid.index(Xc, Yc, Z);
                    const float w = weights[cell];
                    if (!occupied(w)) continue;
                    float candidate = 0.0f;
                    const bool inside =
                        cache != nullptr
                            ? candidate_top_lanes(Px, Py, 1.0f - w, grid.rcz,
                                                  cache->of(Xc, Yc, Z, cell, grid, features),
                                                  row_lanes.take[Yc - cy + 1], best, candidate)
                            : candidate_top(Px, Py, Xc, Yc, Z, cy, 1.0f - w, grid, features, candidate, best,
                                            (Yc - cy + 1) * 3 + (Xc - cx + 1));
                    if (inside && candidate > best) {
                        best = candidate;
                        best_value = values[cell];
                    }
                }
            if (found_before || Z - 1 <= -2) break;
        }
    }
    height = best;
    value = best_value;
}

// The row form's items: blocks of 8 pixel rows by up to 128 columns, narrower on small grids so
// that grids of 256 x 256 pixels or more still give at least 256 items (the fewest that the
// runtime spreads over its threads).
inline constexpr std::int64_t block_rows = 8;
inline std::int64_t block_columns(std::int64_t w, std::int64_t h) {
    const std::int64_t columns = w * h / (block_rows * 256);
    return columns < 16 ? 16 : (columns > 128 ? 128 : columns);
}

// Items of the row form over w x h pixels.
inline std::int64_t surface_blocks(std::int64_t w, std::int64_t h) {
    const std::int64_t columns = block_columns(w, h);
    return (h + block_rows - 1) / block_rows * ((w + columns - 1) / columns);
}

// The pixels of block b (those inside the w x h grid), one item per block, column by column: the
// block's pixels share their candidates' planes.
inline void surface_block(std::int64_t b, std::int64_t w, std::int64_t h, const CellGrid& grid, const int* dilated,
                          const float* weights, const Point* features, const float* values, float* heights_out,
                          float* values_out) {
    const std::int64_t columns = block_columns(w, h), across = (w + columns - 1) / columns;
    const std::int64_t y0 = b / across * block_rows, x0 = b % across * columns;
    const std::int64_t y1 = y0 + block_rows < h ? y0 + block_rows : h;
    const std::int64_t x1 = x0 + columns < w ? x0 + columns : w;
    PlaneCache cache;
    for (std::int64_t x = x0; x < x1; ++x)
        for (std::int64_t y = y0; y < y1; ++y)
            surface_at(x, y, grid, dilated, weights, features, values, heights_out[y * w + x], values_out[y * w + x],
                       &cache);
}

}  // namespace cellular
