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

// Cell (X, Y, Z) at flat index i: its jittered feature point, its weight (1 - gap when the point
// lies below the surface at the pixel under it, else 0) and its random value.
template <int Generator>
inline void make_cell_at(int X, int Y, int Z, std::int64_t i, const CellSettings& c, const float* heights,
                         const float* mask, Point* features, float* weights, float* values) {
    CellStream<Generator> stream(cell_hash(X, Y, Z, c.seed));
    const float ux = stream.next(), uy = stream.next(), uz = stream.next(), value = stream.next();
    const Point f(sycl::fma(ux - 0.5f, c.jitter_x, static_cast<float>(X) + 0.5f),
                  sycl::fma(uy - 0.5f, c.jitter_y, static_cast<float>(Y) + 0.5f),
                  sycl::fma(uz - 0.5f, c.jitter_z, static_cast<float>(Z) + 0.5f));
    const std::int64_t px = clamp_pixel(checked_int(f.x() * c.rqx), c.width);
    const std::int64_t py = clamp_pixel(checked_int(f.y() * c.rqy), c.height);
    const std::int64_t pixel = py * c.width + px;
    const float g = c.masked ? c.shrink * mask[pixel] : c.shrink;
    weights[i] = f.z() * c.rcz < heights[pixel] ? 1.0f - g : 0.0f;
    features[i] = f;
    values[i] = value;
}

// Cell i (flat index), one item per cell.
template <int Generator>
inline void make_cell(int i, const CellSettings& c, const float* heights, const float* mask, Point* features,
                      float* weights, float* values) {
    make_cell_at<Generator>(i % c.nx - 2, (i / c.nx) % c.ny - 2, i / (c.nx * c.ny) - 2, i, c, heights, mask, features,
                            weights, values);
}

// The nx cells of row `row` (row = (Y + 2) + ny (Z + 2)), one item per row of cells.
template <int Generator>
inline void make_cell_row(int row, const CellSettings& c, const float* heights, const float* mask, Point* features,
                          float* weights, float* values) {
    const int Y = row % c.ny - 2, Z = row / c.ny - 2;
    const std::int64_t first = std::int64_t{row} * c.nx;
    for (int x = 0; x < c.nx; ++x)
        make_cell_at<Generator>(x - 2, Y, Z, first + x, c, heights, mask, features, weights, values);
}

// An occupied cell has a weight that is neither 0 nor NaN.
inline bool occupied(float weight) { return weight != 0.0f && weight == weight; }

// The z coordinate of the highest occupied cell of column (x, y), or -3 for none.
inline int column_top(int x, int y, int nx, int ny, int nz, const float* weights) {
    for (int k = nz - 1; k >= 0; --k)
        if (occupied(weights[x + std::int64_t{nx} * (y + std::int64_t{ny} * k)])) return k - 2;
    return -3;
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

// The planes of the 9 candidates around a pixel's cell (cx, cy) at one level Z, computed when
// first needed, for the pixels of one row that share them (one item per row of pixels). Planes
// for four levels are kept, by Z modulo 4.
struct RowPlanes {
    enum : unsigned char { unknown, known, coincident };
    struct Level {
        int cx, cy, Z;
        bool used;
        unsigned char state[9][26];
        Plane plane[9][26];
    };
    Level level[4];

    RowPlanes() {
        for (Level& l : level) l.used = false;
    }
    // The planes of level Z around cell (cx, cy), emptied when they belonged to another.
    Level& at(int cx, int cy, int Z) {
        Level& l = level[Z & 3];
        if (!l.used || l.cx != cx || l.cy != cy || l.Z != Z) {
            l.used = true;
            l.cx = cx;
            l.cy = cy;
            l.Z = Z;
            for (auto& candidate : l.state)
                for (unsigned char& s : candidate) s = unknown;
        }
        return l;
    }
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
// of no use to the caller (NaN: none is): false as soon as the top falls there (the bounds only tighten, so the
// order of the neighbours decides nothing but how soon). `state` and `planes` (26 each, or null)
// keep the candidate's planes for the next pixels; `order` picks the neighbours' order (the
// candidate's place around the pixel's cell, 4 for the centre).
inline bool candidate_top(float Px, float Py, int Xc, int Yc, int Z, int cy, float g, const CellGrid& grid,
                          const Point* features, float& top, float floor = std::numeric_limits<float>::quiet_NaN(),
                          unsigned char* state = nullptr, Plane* planes = nullptr, int order = 4) {
    const std::int64_t own = grid.index(Xc, Yc, Z);
    float lo = 0.0f, hi = 3.4028235e38f;
    for (const unsigned char j : neighbour_orders.j[floor > 0.0f ? 1 : 0][order]) {
        const auto& o = neighbour_offsets.d[j];
        const int dx = o[0], Yn = Yc + o[1], dz = o[2];
        if (dx * dx + (Yn - cy) * (Yn - cy) + dz * dz >= 4) continue;
        Plane p;
        if (state != nullptr && state[j] == RowPlanes::known) {
            p = planes[j];
        } else if (state != nullptr && state[j] == RowPlanes::coincident) {
            continue;
        } else {
            const bool apart = plane_between(features[own], features[grid.index(Xc + dx, Yn, Z + dz)], p);
            if (state != nullptr) state[j] = apart ? RowPlanes::known : RowPlanes::coincident;
            if (!apart) continue;
            if (state != nullptr) planes[j] = p;
        }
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

// Pixel (x, y): the highest top over the occupied candidate cells of the 3 x 3 columns around its
// cell, from the highest level its dilated column map allows down, one level past the first that
// gives a top above 0; the result and the winning cell's value (0 and 0 for none). `planes`, when
// given, keeps the candidates' planes for the next pixels of the row.
inline void surface_at(std::int64_t x, std::int64_t y, const CellGrid& grid, const int* dilated, const float* weights,
                       const Point* features, const float* values, float& height, float& value,
                       RowPlanes* planes = nullptr) {
    const float Px = grid.qx * static_cast<float>(x), Py = grid.qy * static_cast<float>(y);
    const int cx = checked_int(Px), cy = checked_int(Py);
    const std::int64_t c = clamp_pixel(std::int64_t{cx} + 2, grid.nx), r = clamp_pixel(std::int64_t{cy} + 2, grid.ny);
    const int top = dilated[r * grid.nx + c];
    const int z0 = top < grid.z_max - 1 ? top : grid.z_max - 1;
    float best = 0.0f, best_value = 0.0f;
    if (z0 > -2) {
        for (int Z = z0;; --Z) {
            const bool found_before = best > 0.0f;
            RowPlanes::Level* level = planes != nullptr ? &planes->at(cx, cy, Z) : nullptr;
            for (int Yc = cy - 1; Yc <= cy + 1; ++Yc)
                for (int Xc = cx - 1; Xc <= cx + 1; ++Xc) {
                    const std::int64_t cell = grid.index(Xc, Yc, Z);
                    const float w = weights[cell];
                    if (!occupied(w)) continue;
                    const int k = (Yc - cy + 1) * 3 + (Xc - cx + 1);
                    float candidate = 0.0f;
                    if (candidate_top(Px, Py, Xc, Yc, Z, cy, 1.0f - w, grid, features, candidate, best,
                                      level != nullptr ? level->state[k] : nullptr,
                                      level != nullptr ? level->plane[k] : nullptr, k) &&
                        candidate > best) {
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

// Row y of the w pixels, one item per row: the pixels share their candidates' planes.
inline void surface_row(std::int64_t y, std::int64_t w, const CellGrid& grid, const int* dilated, const float* weights,
                        const Point* features, const float* values, float* heights_out, float* values_out) {
    RowPlanes planes;
    for (std::int64_t x = 0; x < w; ++x)
        surface_at(x, y, grid, dilated, weights, features, values, heights_out[y * w + x], values_out[y * w + x],
                   &planes);
}

}  // namespace cellular
