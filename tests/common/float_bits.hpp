// Bit-for-bit comparison of single-precision results against values written out in a test in
// the order of operations of the library function under test (each test names it): a fused
// multiply-add split into a multiply and an add, or two operations exchanged, changes the last
// bits and fails here, where a tolerance such as EXPECT_FLOAT_EQ's would let it pass.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <vector>

inline std::uint32_t float_bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// The bits of every value, for comparing whole grids with EXPECT_EQ.
inline std::vector<std::uint32_t> float_bits(const std::vector<float>& values) {
    std::vector<std::uint32_t> bits;
    bits.reserve(values.size());
    for (float v : values) bits.push_back(float_bits(v));
    return bits;
}

// EXPECT_TRUE(same_bits(expected, actual)) << "what";
inline testing::AssertionResult same_bits(float expected, float actual) {
    if (float_bits(expected) == float_bits(actual)) return testing::AssertionSuccess();
    std::ostringstream text;
    text << std::setprecision(9) << "expected " << expected << " (bits 0x" << std::hex << float_bits(expected)
         << "), got " << std::dec << actual << " (bits 0x" << std::hex << float_bits(actual) << ")";
    return testing::AssertionFailure() << text.str();
}

// Whether the fused a * b + c rounds differently from a multiply and an add: the test values
// are chosen so that it does wherever a test must tell the two forms apart.
inline bool fusing_shows(float a, float b, float c) {
    return float_bits(std::fma(a, b, c)) != float_bits(a * b + c);
}
