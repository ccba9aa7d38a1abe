// Float-to-integer conversions that are defined for every input: `checked_int` saturates
// (NaN gives 0), `fitting_count` refuses what the integer cannot hold. The plain conversion
// is undefined for NaN and for values beyond the integer's range.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

namespace checked_int_detail {
template <std::integral Int, std::floating_point Float>
constexpr Float lowest() noexcept {
    return static_cast<Float>(std::numeric_limits<Int>::min());
}
// The largest Int is not always representable in Float; compare against 2^digits instead.
template <std::integral Int, std::floating_point Float>
constexpr Float above_highest() noexcept {
    return static_cast<Float>(std::numeric_limits<Int>::max() / 2 + 1) * Float(2);
}
}  // namespace checked_int_detail

template <std::integral Int = int, std::floating_point Float>
constexpr Int checked_int(Float value) noexcept {
    if (value != value) return 0;  // NaN
    constexpr Float lo = checked_int_detail::lowest<Int, Float>();
    constexpr Float hi_exclusive = checked_int_detail::above_highest<Int, Float>();
    if (value <= lo) return std::numeric_limits<Int>::min();
    if (value >= hi_exclusive) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);  // truncates toward zero, like the plain conversion
}

// Refusing requests whose loops cannot be bounded. An operation that computes a loop count
// from host input refuses the call (status 3, before anything is announced) when an input
// that the count comes from is not finite, or when the count is NaN or outside Int.

// True when no value is NaN or infinite.
template <std::floating_point... Floats>
bool all_finite(Floats... values) noexcept {
    return (std::isfinite(values) && ...);
}

// The whole-number count `value` as Int, or empty when it is NaN or outside Int's range.
template <std::integral Int = int, std::floating_point Float>
constexpr std::optional<Int> fitting_count(Float value) noexcept {
    constexpr Float lo = checked_int_detail::lowest<Int, Float>();
    constexpr Float hi_exclusive = checked_int_detail::above_highest<Int, Float>();
    if (!(value >= lo && value < hi_exclusive)) return std::nullopt;
    return static_cast<Int>(value);
}
