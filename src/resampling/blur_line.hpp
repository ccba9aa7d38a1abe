// Box blur of one line with a fractional radius, by a running sum: output k is
//   w * (sum_{d=-r..r} s(k+d) + f * (s(k-r-1) + s(k+r+1))),  w = 1 / (2 * radius + 1),
// with r the whole and f the fractional part of the radius and s(j) sample j clamped to
// the line (the first sample repeats to the left, the last to the right). Plain inline
// functions shared by the blur kernels and the plain reference loops; every fused
// multiply-add is written out.
#pragma once

#include <cmath>
#include <cstdint>

#include <sycl/sycl.hpp>

#include "runtime/checked_int.hpp"

namespace blur {

// The per-pass constants, derived once on the host from the radius.
struct Window {
    float radius;       // the radius in use: a negative or NaN radius counts as 0
    int r;              // whole part
    float f;            // fractional part, 0 <= f < 1
    float one_minus_f;  // 1 - f
    float w;            // 1 / (2 * radius + 1)
};

// The largest radius in use; larger ones (infinity included) are capped to it. Every
// line of up to 2^31 - 1 samples is shorter than 2r + 2 for it, so it is blurred by the
// direct window, which then weighs the first and the last sample almost alike.
inline constexpr float max_radius = 1073741824.0f;  // 2^30

inline Window make_window(float radius) {
    if (!(radius > 0.0f)) radius = 0.0f;  // negative and NaN
    if (radius > max_radius) radius = max_radius;
    const float whole = std::trunc(radius);
    const float f = radius - whole;
    return {radius, checked_int<int>(whole), f, 1.0f - f, 1.0f / sycl::fma(radius, 2.0f, 1.0f)};
}

// Whether a line of n samples takes the running sum: it needs n >= 2r + 2.
inline bool runs_running_sum(int n, int r) {
    return static_cast<std::int64_t>(n) >= 2 * static_cast<std::int64_t>(r) + 2;
}

// The running-sum blur of a line of n >= 2r + 2 samples; store(k, value) receives
// every output in order.
template <class Store>
inline void blur_line_running(const float* s, int n, const Window& win, Store&& store) {
    const int r = win.r;
    const float f = win.f;
    const float g = win.one_minus_f;
    const float w = win.w;
    const float first = s[0];
    const float last = s[n - 1];
    // Sample j, with the samples left of the line equal to the first.
    auto left_clamped = [s, first](int j) { return j < 0 ? first : s[j]; };

    // The window sum centred one sample before the line's start.
    float sum = sycl::fma(win.radius, first, first);
    for (int j = 0; j < r; ++j) sum = sum + s[j];
    sum = sycl::fma(f, s[r], sum);

    // Left part: both leaving samples lie left of the line and equal the first.
    for (int k = 0; k <= r; ++k) {
        sum = sum - first;
        sum = sycl::fma(g, s[k + r], sum);
        sum = sycl::fma(f, s[k + r + 1], sum);
        store(k, sum * w);
    }
    // Middle: two samples enter and two leave inside the line.
    for (int k = r + 1; k <= n - r - 2; ++k) {
        const float a = s[k + r] - s[k - r - 1];
        const float b = s[k + r + 1] - left_clamped(k - r - 2);
        sum = sycl::fma(g, a, sum);
        sum = sycl::fma(f, b, sum);
        store(k, sum * w);
    }
    // Right part: both entering samples lie right of the line and equal the last. When
    // n = 2r + 2 the first sample leaving here lies left of the line: the first sample.
    for (int k = n - r - 1; k < n; ++k) {
        sum = sycl::fma(f, last - left_clamped(k - r - 2), sum);
        sum = sycl::fma(g, last - s[k - r - 1], sum);
        store(k, sum * w);
    }
}

// The clamped window computed directly, for lines shorter than 2r + 2 samples (at most
// O(n) per output there, since such lines are short against the radius).
template <class Store>
inline void blur_line_direct(const float* s, int n, const Window& win, Store&& store) {
    const std::int64_t r = win.r;
    const float first = s[0];
    const float last = s[n - 1];
    auto clamped = [s, n, first, last](std::int64_t j) { return j < 0 ? first : (j >= n ? last : s[j]); };
    for (int k = 0; k < n; ++k) {
        // Window positions k - r .. k + r: those left of the line read the first sample,
        // those right of it the last.
        const std::int64_t left_count = r > k ? r - k : 0;
        const std::int64_t right_count = k + r > n - 1 ? k + r - (n - 1) : 0;
        const std::int64_t lo = k - r < 0 ? 0 : k - r;
        const std::int64_t hi = k + r > n - 1 ? n - 1 : k + r;
        float sum = static_cast<float>(left_count) * first;
        for (std::int64_t j = lo; j <= hi; ++j) sum = sum + s[j];
        sum = sycl::fma(static_cast<float>(right_count), last, sum);
        sum = sycl::fma(win.f, clamped(k - r - 1) + clamped(k + r + 1), sum);
        store(k, sum * win.w);
    }
}

// Blurs one line of n > 0 samples; store(k, value) receives output k.
template <class Store>
inline void blur_line(const float* s, int n, const Window& win, Store&& store) {
    if (runs_running_sum(n, win.r)) {
        blur_line_running(s, n, win, store);
    } else {
        blur_line_direct(s, n, win, store);
    }
}

}  // namespace blur
