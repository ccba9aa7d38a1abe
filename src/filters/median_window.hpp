// The per-cell arithmetic of the median filter, shared by every launch form and the plain loops:
// gather the circular window, bring its three middle samples into place with a selection
// network, and average them; one cell at a time, or a row's cells a block of lanes at a time.
#pragma once

#include "filters/median_parameters.hpp"
#include "runtime/stencil_launcher.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace median_filter {

// One compare-exchange of a network: the smaller value to wire a, the larger to wire b (a < b).
struct Comparator {
    unsigned char a, b;
};

namespace network_detail {

// Batcher's odd-even merge sort over n wires, every comparator handed to `emit(a, b)`. Every
// comparator sends the smaller value to the lower wire, so the network for the next power of two
// with the comparators on wires n and above left out sorts n wires (those wires would hold
// values above all others, which no comparator moves).
template <class Emit>
constexpr void batcher(int n, Emit&& emit) {
    for (int p = 1; p < n; p += p)
        for (int k = p; k >= 1; k /= 2)
            for (int j = k % p; j + k < n; j += 2 * k)
                for (int i = 0; i < k && i + j + k < n; ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) emit(i + j, i + j + k);
}

constexpr int batcher_size(int n) {
    int size = 0;
    batcher(n, [&](int, int) { ++size; });
    return size;
}

// Marks the comparators needed for wires m - 1, m and m + 1 (m = n / 2) of the sorted output,
// walking back from the outputs: a comparator counts when a later counted comparator or an
// output reads one of its wires. Returns how many count.
template <int N>
constexpr int mark_middle(std::array<Comparator, batcher_size(N)>& all, std::array<bool, batcher_size(N)>& keep) {
    bool live[N] = {};
    live[N / 2 - 1] = live[N / 2] = live[N / 2 + 1] = true;
    int kept = 0;
    for (int c = static_cast<int>(all.size()) - 1; c >= 0; --c) {
        keep[c] = live[all[c].a] || live[all[c].b];
        if (keep[c]) {
            live[all[c].a] = live[all[c].b] = true;
            ++kept;
        }
    }
    return kept;
}

template <int N>
constexpr std::array<Comparator, batcher_size(N)> all_comparators() {
    std::array<Comparator, batcher_size(N)> all{};
    int c = 0;
    batcher(N, [&](int a, int b) { all[c++] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b)}; });
    return all;
}

template <int N>
constexpr int middle_size() {
    std::array<Comparator, batcher_size(N)> all = all_comparators<N>();
    std::array<bool, batcher_size(N)> keep{};
    return mark_middle<N>(all, keep);
}

}  // namespace network_detail

// The comparators of a sorting network over N wires (N odd, at least 3) that decide its middle
// three outputs, in order: after them wires N/2 - 1, N/2 and N/2 + 1 hold the values that a full
// sort would put there.
template <int N>
constexpr std::array<Comparator, network_detail::middle_size<N>()> middle_network() {
    static_assert(N >= 3 && N % 2 == 1 && N <= 256, "an odd window of at most 256 samples");
    std::array<Comparator, network_detail::batcher_size(N)> all = network_detail::all_comparators<N>();
    std::array<bool, network_detail::batcher_size(N)> keep{};
    network_detail::mark_middle<N>(all, keep);
    std::array<Comparator, network_detail::middle_size<N>()> kept{};
    int k = 0;
    for (std::size_t c = 0; c < all.size(); ++c)
        if (keep[c]) kept[k++] = all[c];
    return kept;
}

// The window of radius R: its sample count, the offsets (dy, dx) of its samples row by row, and
// the network that selects its three middle samples.
template <int R>
struct Window {
    static_assert(R >= 1, "a window has a radius of at least 1");
    static constexpr int count = circle_sample_count(R);
    struct Offset {
        signed char dy, dx;
    };
    static constexpr std::array<Offset, count> offsets = [] {
        std::array<Offset, count> o{};
        int k = 0;
        for (int dy = -R; dy <= R; ++dy)
            for (int dx = -R; dx <= R; ++dx)
                if (dx * dx + dy * dy <= R * R + 2) o[k++] = {static_cast<signed char>(dy), static_cast<signed char>(dx)};
        return o;
    }();
    static constexpr auto network = middle_network<count>();
};

// Orders a pair ascending, NaN ranking above every number (and equal to NaN): a total order,
// so the network sorts the samples with any NaN at the end.
ORVO_STENCIL_INLINE inline void order_pair(float& a, float& b) {
    const bool swap = a > b || a != a;
    const float lo = swap ? b : a;
    const float hi = swap ? a : b;
    a = lo;
    b = hi;
}

// The mean of the three middle samples, s[m + 1] + s[m] + s[m - 1] in that order, x 0.333333.
ORVO_STENCIL_INLINE inline float middle_mean(float below, float middle, float above) {
    return (above + middle + below) * 0.333333f;
}

// Networks of up to this many comparators (the windows of radius 1 and 2) are unrolled, each
// comparator on fixed wires, and so are their windows' loads; longer ones, and their loads, run
// as loops over their tables, which compile in a fraction of the time and lose little.
inline constexpr std::size_t unrolled_comparators = 128;

// The filtered value of one cell: `read(dy, dx)` gives the sample at the offset (row, column)
// from the cell, for every dy, dx in [-R, R] with dx² + dy² <= R² + 2.
template <int R, class Read>
ORVO_STENCIL_INLINE inline float window_median(const Read& read) {
    using W = Window<R>;
    float s[W::count];
    if constexpr (W::network.size() <= unrolled_comparators) {
#pragma GCC unroll 256
        for (int k = 0; k < W::count; ++k) s[k] = read(W::offsets[k].dy, W::offsets[k].dx);
#pragma GCC unroll 128
        for (const Comparator& c : W::network) order_pair(s[c.a], s[c.b]);
    } else {
#pragma GCC unroll 1
        for (int k = 0; k < W::count; ++k) s[k] = read(W::offsets[k].dy, W::offsets[k].dx);
#pragma GCC unroll 1
        for (const Comparator& c : W::network) order_pair(s[c.a], s[c.b]);
    }
    constexpr int m = W::count / 2;
    return middle_mean(s[m - 1], s[m], s[m + 1]);
}

// Row or column v clamped into [0, n - 1]: cells beyond the edge repeat the edge.
inline std::int64_t clamp_cell(std::int64_t v, std::int64_t n) { return v < 0 ? 0 : (v > n - 1 ? n - 1 : v); }

// Cells filtered together along a row, one vector of the host processor.
inline constexpr int lanes = 8;

// The filtered values of the `lanes` cells from column x on, whose windows lie within the
// columns of the rows `rows[dy + R]` (the window's rows dy = -R..R), into out; false, with
// nothing written, when a sample is NaN (the cells then go through window_median, whose order
// places NaN). Without NaN, min and max order every pair as order_pair does.
template <int R>
ORVO_STENCIL_INLINE inline bool block_median(const float* const* rows, std::int64_t x, float* out) {
    using W = Window<R>;
    float s[W::count][lanes];
    int nan[lanes] = {};
    const auto load = [&](int k) {
        const float* p = rows[W::offsets[k].dy + R] + x + W::offsets[k].dx;
        for (int l = 0; l < lanes; ++l) {
            s[k][l] = p[l];
            nan[l] |= p[l] != p[l];
        }
    };
    if constexpr (W::network.size() <= unrolled_comparators) {
#pragma GCC unroll 256
        for (int k = 0; k < W::count; ++k) load(k);
    } else {
#pragma GCC unroll 1
        for (int k = 0; k < W::count; ++k) load(k);
    }
    int any = 0;
    for (int l = 0; l < lanes; ++l) any |= nan[l];
    if (any) return false;
    const auto order_lanes = [&](const Comparator& c) {
        float lo[lanes], hi[lanes];
        for (int l = 0; l < lanes; ++l) {
            const float a = s[c.a][l], b = s[c.b][l];
            lo[l] = b < a ? b : a;
            hi[l] = a > b ? a : b;
        }
        for (int l = 0; l < lanes; ++l) {
            s[c.a][l] = lo[l];
            s[c.b][l] = hi[l];
        }
    };
    if constexpr (W::network.size() <= unrolled_comparators) {
#pragma GCC unroll 128
        for (const Comparator& c : W::network) order_lanes(c);
    } else {
#pragma GCC unroll 1
        for (const Comparator& c : W::network) order_lanes(c);
    }
    constexpr int m = W::count / 2;
    for (int l = 0; l < lanes; ++l) out[l] = middle_mean(s[m - 1][l], s[m][l], s[m + 1][l]);
    return true;
}

// Row y of one pass over the n x n grid `source` into `target`: the window's rows clamped into
// the grid, blocks of lanes wherever their windows' columns lie inside it, single cells with
// clamped columns elsewhere.
template <int R>
ORVO_STENCIL_INLINE inline void median_row(const float* source, float* target, std::int64_t n, std::int64_t y) {
    const float* rows[2 * R + 1];
    for (int dy = -R; dy <= R; ++dy) rows[dy + R] = source + clamp_cell(y + dy, n) * n;
    float* out = target + y * n;
    const auto cell = [&](std::int64_t x) {
        out[x] = window_median<R>([&](int dy, int dx) { return rows[dy + R][clamp_cell(x + dx, n)]; });
    };
    std::int64_t x = 0;
    for (; x < R && x < n; ++x) cell(x);
    for (; x + lanes + R <= n; x += lanes)
        if (!block_median<R>(rows, x, out + x))
            for (int l = 0; l < lanes; ++l) cell(x + l);
    for (; x < n; ++x) cell(x);
}

// Calls f(std::integral_constant<int, R>) for the radius r in [1, Largest].
template <int Largest, class F>
void with_radius(int r, F&& f) {
    if constexpr (Largest >= 1) {
        if (r == Largest) {
            f(std::integral_constant<int, Largest>{});
            return;
        }
        with_radius<Largest - 1>(r, f);
    }
}

}  // namespace median_filter
