// Per-cell arithmetic of the "magic" resampling: the two-to-one halving with the
// separable weights (1, 3, 3, 1) / 8 per axis and the one-to-two doubling with the
// weights 9, 3, 3, 1 over 16. Plain inline functions: every kernel that halves,
// doubles, forms a detail or rebuilds a level evaluates these, and so do the plain
// OpenMP reference loops of the benchmarks. Each fused multiply-add is written out.
//
// Grids are row-major: cell (y, x) of a grid with `cols` columns is at y * cols + x;
// sizes are given as (rows, cols), the order of a two-dimensional SYCL range.
// A grid is read through any callable `grid(row, col) -> float`, a flat pointer
// (signed 32-bit cell indices, so fewer than 2^31 cells) or a two-dimensional
// accessor (its own range, 64-bit offsets).
//
// Kernels that rebuild a level evaluate the doubling themselves: U(y, x) is
// upsample_magic(...), and a rebuild that adds a scaled detail in one fused step forms
// sycl::fma(upsample_magic_sum(...), 0.0625f, scale * detail). The doubling reads only
// inside a coarse grid of at least one cell in each dimension, whatever the fine size.
#pragma once

#include <concepts>

#include <sycl/sycl.hpp>

namespace resampling {

template <class Grid>
concept grid_reader = std::invocable<const Grid&, int, int>;

template <class Accessor>
concept grid_accessor = requires(const Accessor& a) {
    { a[sycl::id<2>(0, 0)] } -> std::convertible_to<float>;
    a.get_range();
};

inline int clamp_index(int i, int last) { return i < 0 ? 0 : (i > last ? last : i); }

// ---------------------------------------------------------------------------
// Halving

// The four source rows (or columns) that result row (column) `i` of a halving
// draws on: 2i - 1, 2i, 2i + 1, 2i + 2, clamped to the source's `count` lines.
// Since i < count / 2, only the outer two ever move under the clamp.
struct HalvingTaps {
    int t0, t1, t2, t3;
};

inline HalvingTaps downsample_magic_taps(int i, int count) {
    const int last = count - 1;
    const int centre = 2 * i;
    return {clamp_index(centre - 1, last), centre, clamp_index(centre + 1, last), clamp_index(centre + 2, last)};
}

// Result cell (y, x) of halving a source of `rows` x `cols` cells:
// (sum over i, j of a_i a_j src(r_i, c_j)) / 64 with a = (1, 3, 3, 1).
template <grid_reader Grid>
inline float downsample_magic_value(const Grid& src, int rows, int cols, int y, int x) {
    const HalvingTaps r = downsample_magic_taps(y, rows);
    const HalvingTaps c = downsample_magic_taps(x, cols);
    const float corners = (src(r.t0, c.t3) + src(r.t0, c.t0)) + src(r.t3, c.t0);
    const float inner = ((src(r.t1, c.t1) + src(r.t1, c.t2)) + src(r.t2, c.t1)) + src(r.t2, c.t2);
    const float edges = ((((((src(r.t0, c.t1) + src(r.t0, c.t2)) + src(r.t1, c.t0)) + src(r.t1, c.t3)) +
                          src(r.t2, c.t0)) +
                         src(r.t2, c.t3)) +
                         src(r.t3, c.t1)) +
                        src(r.t3, c.t2);
    float sum = sycl::fma(9.0f, inner, corners);
    sum = sum + src(r.t3, c.t3);
    sum = sycl::fma(3.0f, edges, sum);
    return sum * 0.015625f;
}

inline float downsample_magic_value(const float* src, int rows, int cols, int y, int x) {
    return downsample_magic_value([src, cols](int row, int col) { return src[row * cols + col]; }, rows, cols, y,
                                  x);
}

template <grid_accessor Accessor>
inline float downsample_magic_value(const Accessor& src, int y, int x) {
    const auto range = src.get_range();
    return downsample_magic_value([&src](int row, int col) { return float(src[sycl::id<2>(row, col)]); },
                                  static_cast<int>(range[0]), static_cast<int>(range[1]), y, x);
}

// ---------------------------------------------------------------------------
// Doubling

// The coarse cells that fine cell (y, x) draws on: the coarse cell (yc, xc) it lies
// in and, per axis, the coarse neighbour on the fine cell's side of its 2 x 2 block
// (yn, xn). Neighbours are clamped to the coarse grid. On an odd fine size the last
// fine row (column) lies one past the coarse grid; its centre index is clamped
// like the neighbour index, which leaves every other cell unchanged.
struct DoublingTaps {
    int yc, xc, yn, xn;
};

inline DoublingTaps upsample_magic_taps(int y, int x, int coarse_rows, int coarse_cols) {
    const int yc = y / 2;
    const int xc = x / 2;
    const int yn = clamp_index(yc + ((y & 1) ? 1 : -1), coarse_rows - 1);
    const int xn = clamp_index(xc + ((x & 1) ? 1 : -1), coarse_cols - 1);
    return {clamp_index(yc, coarse_rows - 1), clamp_index(xc, coarse_cols - 1), yn, xn};
}

// Sixteen times the doubled value: 9 C(yc, xc) + 3 (C(yn, xc) + C(yc, xn)) + C(yn, xn).
inline float upsample_magic_sum(float centre, float row_neighbour, float column_neighbour, float corner) {
    return sycl::fma(3.0f, row_neighbour + column_neighbour, sycl::fma(9.0f, centre, corner));
}

template <grid_reader Grid>
inline float upsample_magic_sum(const Grid& coarse, int coarse_rows, int coarse_cols, int y, int x) {
    const DoublingTaps t = upsample_magic_taps(y, x, coarse_rows, coarse_cols);
    return upsample_magic_sum(coarse(t.yc, t.xc), coarse(t.yn, t.xc), coarse(t.yc, t.xn), coarse(t.yn, t.xn));
}

inline float upsample_magic_sum(const float* coarse, int coarse_rows, int coarse_cols, int y, int x) {
    return upsample_magic_sum([coarse, coarse_cols](int row, int col) { return coarse[row * coarse_cols + col]; },
                              coarse_rows, coarse_cols, y, x);
}

template <grid_accessor Accessor>
inline float upsample_magic_sum(const Accessor& coarse, int y, int x) {
    const auto range = coarse.get_range();
    return upsample_magic_sum([&coarse](int row, int col) { return float(coarse[sycl::id<2>(row, col)]); },
                              static_cast<int>(range[0]), static_cast<int>(range[1]), y, x);
}

// The doubled value U(y, x): the sum above times 1/16. Takes the same arguments as
// any form of upsample_magic_sum.
template <class... Args>
inline float upsample_magic(const Args&... args) {
    return upsample_magic_sum(args...) * 0.0625f;
}

// The detail of a fine cell, fine - U, from the doubling sum of its coarse grid, in one
// fused multiply-add: fine + 1/16 * (-3 (C(yn, xc) + C(yc, xn)) - (9 C(yc, xc) + C(yn, xn))).
// The bracket is exactly the negated doubling sum (rounding is symmetric), so it is formed
// from that sum.
inline float laplacian_detail_value(float fine, float doubling_sum) {
    return sycl::fma(0.0625f, -doubling_sum, fine);
}

}  // namespace resampling
