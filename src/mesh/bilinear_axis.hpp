// One axis of the bilinear reads of the mesh kernels (height surface, displacement maps, normal
// grid). Device code.
#pragma once

#include "runtime/checked_int.hpp"

#include <cstdint>

namespace mesh_surface {

// The two indices and the fraction of one bilinear axis at coordinate u over `size` cells: the
// lower index is u truncated toward zero and clamped to [0, size − 1], the upper one the
// truncated u plus one, clamped; the fraction is u minus the clamped lower index. So u between
// −1 and 0 extrapolates from the first two cells, and beyond the last cell both indices are the
// last one.
struct Axis {
    std::int64_t lower, upper;
    float fraction;
};

inline Axis bilinear_axis(float u, std::int64_t size) {
    std::int64_t t = checked_int<std::int64_t>(u);
    t = t < -1 ? -1 : (t > size ? size : t);  // keeps t + 1 in range; clamps the same
    const std::int64_t lower = t < 0 ? 0 : (t > size - 1 ? size - 1 : t);
    const std::int64_t upper = t + 1 < 0 ? 0 : (t + 1 > size - 1 ? size - 1 : t + 1);
    return {lower, upper, u - static_cast<float>(lower)};
}

}  // namespace mesh_surface
