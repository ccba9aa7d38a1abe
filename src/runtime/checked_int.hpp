// Float-to-integer conversion that is defined for every input: NaN gives 0 and values
// beyond the integer's range saturate (the plain conversion is undefined for them).
#pragma once

#include <concepts>
#include <limits>

template <std::integral Int = int, std::floating_point Float>
constexpr Int checked_int(Float value) noexcept {
    if (value != value) return 0;  // NaN
    constexpr Float lo = static_cast<Float>(std::numeric_limits<Int>::min());
    // The largest Int is not always representable in Float; compare against 2^digits instead.
    constexpr Float hi_exclusive = static_cast<Float>(std::numeric_limits<Int>::max() / 2 + 1) * Float(2);
    if (value <= lo) return std::numeric_limits<Int>::min();
    if (value >= hi_exclusive) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);  // truncates toward zero, like the plain conversion
}
