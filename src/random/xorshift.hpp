// The 32-bit xorshift generator and its uniform float: a handful of integer operations,
// callable in kernels and in host loops alike. Every result is fixed by the state, so a
// run can be repeated bit for bit.
#pragma once

#include <cstdint>

namespace random_helpers {

// 0 is a fixed point of the generator; a user whose starting state may be 0 replaces it by this.
inline constexpr std::uint32_t zero_state_replacement = 0xA2351342u;  // 2721387330

// A starting state with 0 replaced.
constexpr std::uint32_t nonzero_state(std::uint32_t state) { return state == 0u ? zero_state_replacement : state; }

// One step: shifts 13, 17 and 5, all logical on 32 bits.
constexpr std::uint32_t xorshift32(std::uint32_t state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// The integer behind unit_float: state x 625341313 - 1, wrapping.
constexpr std::uint32_t unit_bits(std::uint32_t state) { return state * 625341313u - 1u; }

// 2^-32 (float bits 0x2F800000).
inline constexpr float two_to_minus_32 = 2.3283064e-10f;

// A uniform value in [0, 1]: unit_bits converted to the nearest float, times 2^-32. The
// 128 largest integers (from 0xFFFFFF80 on) round to 2^32 and give exactly 1.0.
constexpr float unit_float(std::uint32_t state) { return static_cast<float>(unit_bits(state)) * two_to_minus_32; }

// A uniform value in [0, factor] with the factor folded into the scale first:
// (factor x 2^-32) x (float)unit_bits(state), as a grid extent or a range below 1 is drawn.
constexpr float scaled_unit_float(std::uint32_t state, float factor) {
    return (factor * two_to_minus_32) * static_cast<float>(unit_bits(state));
}

}  // namespace random_helpers
