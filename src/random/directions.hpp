// The table of 32 unit directions for random turns, 11.25 degrees apart and turning
// counter-clockwise from +x (along the columns) towards +y (along the rows), and its
// seeded shuffle.
//
// Entry j is (cos θ, sin θ) with θ = (float)j × 0.19634955 in single precision, which equals
// (1 / 32) × ((float)j × 6.2831855). The constant table holds the correctly rounded values;
// computed_directions gives the same entries through the runtime library's cosf and sinf,
// for users that compute them at run time (they may differ in the last bit elsewhere).
#pragma once

#include "random/shuffle.hpp"
#include "runtime/deliverable.hpp"

#include <sycl/sycl.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace random_helpers {

inline constexpr int direction_count = 32;

// (cos θ_j, sin θ_j) correctly rounded; entry 8 is (-4.371139e-08, 1), not (0, 1).
inline constexpr float unit_directions[direction_count][2] = {
    {0x1.p+0f, 0.0f},  // 0
    {0x1.f6297cp-1f, 0x1.8f8b84p-3f},
    {0x1.d906bcp-1f, 0x1.87de2cp-2f},
    {0x1.a9b662p-1f, 0x1.1c73b4p-1f},
    {0x1.6a09e6p-1f, 0x1.6a09e6p-1f},
    {0x1.1c73b2p-1f, 0x1.a9b664p-1f},
    {0x1.87de2ap-2f, 0x1.d906bcp-1f},
    {0x1.8f8b78p-3f, 0x1.f6297ep-1f},
    {-0x1.777a5cp-25f, 0x1.p+0f},  // 8
    {-0x1.8f8b84p-3f, 0x1.f6297cp-1f},
    {-0x1.87de30p-2f, 0x1.d906bcp-1f},
    {-0x1.1c73b8p-1f, 0x1.a9b660p-1f},
    {-0x1.6a09e6p-1f, 0x1.6a09e6p-1f},
    {-0x1.a9b664p-1f, 0x1.1c73b2p-1f},
    {-0x1.d906c0p-1f, 0x1.87de20p-2f},
    {-0x1.f6297ep-1f, 0x1.8f8b82p-3f},
    {-0x1.p+0f, -0x1.777a5cp-24f},  // 16
    {-0x1.f6297cp-1f, -0x1.8f8b9ap-3f},
    {-0x1.d906bcp-1f, -0x1.87de2ap-2f},
    {-0x1.a9b660p-1f, -0x1.1c73b6p-1f},
    {-0x1.6a09e2p-1f, -0x1.6a09eap-1f},
    {-0x1.1c73acp-1f, -0x1.a9b668p-1f},
    {-0x1.87de16p-2f, -0x1.d906c2p-1f},
    {-0x1.8f8b8cp-3f, -0x1.f6297cp-1f},
    {0x1.99bc5cp-27f, -0x1.p+0f},  // 24
    {0x1.8f8b90p-3f, -0x1.f6297cp-1f},
    {0x1.87de36p-2f, -0x1.d906bap-1f},
    {0x1.1c73bap-1f, -0x1.a9b65ep-1f},
    {0x1.6a09eep-1f, -0x1.6a09dep-1f},
    {0x1.a9b662p-1f, -0x1.1c73b6p-1f},
    {0x1.d906bep-1f, -0x1.87de2ap-2f},
    {0x1.f6297ep-1f, -0x1.8f8b78p-3f},
};

// Entry j of the unshuffled constant table; callable in kernels.
inline sycl::float2 unit_direction(int j) { return sycl::float2(unit_directions[j][0], unit_directions[j][1]); }

// θ of entry i of a table of `count` directions, every operation in single precision.
inline float direction_angle(std::uint32_t i, std::uint32_t count) {
    return (1.0f / static_cast<float>(count)) * (static_cast<float>(i) * 6.2831855f);
}

// The unshuffled table of `count` directions, computed with the single-precision cosine and sine.
inline std::vector<sycl::float2> computed_directions(std::uint32_t count) {
    std::vector<sycl::float2> list;
    list.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const float theta = direction_angle(i, count);
        list.emplace_back(std::cos(theta), std::sin(theta));
    }
    return list;
}

// The table shuffled with shuffle_seeded(table, seed): the constant table in Orvo.AdaptiveCpp,
// the one computed at run time in Orvo.oneAPI.
template <bool OneApi = deliverable::oneapi>
std::array<sycl::float2, direction_count> make_directions(std::uint32_t seed) {
    std::array<sycl::float2, direction_count> table;
    if constexpr (OneApi) {
        const std::vector<sycl::float2> computed = computed_directions(direction_count);
        for (int j = 0; j < direction_count; ++j) table[j] = computed[j];
    } else {
        for (int j = 0; j < direction_count; ++j) table[j] = unit_direction(j);
    }
    shuffle_seeded(table, seed);
    return table;
}

}  // namespace random_helpers
