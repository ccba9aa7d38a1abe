// The stamp instancer as plain OpenMP loops over the kernels' per-item functions, for
// benchmarks: heights under the instances, then every (instance, texel) pair.
#pragma once

#include "filters/stamp_parameters.hpp"
#include "filters/stamp_texel.hpp"

#include <cstdint>
#include <vector>

namespace stamp_instancer::reference {

inline void populate(const Parameters& p, std::vector<float>& heights, std::vector<float>& ids,
                     const std::vector<float>& stamps, std::vector<Instance>& instances) {
    const std::int64_t n = p.instance_count;
#pragma omp parallel for
    for (std::int64_t i = 0; i < n; ++i)
        instances[i].z = height_under(heights.data(), p.width, p.height, instances[i].x, instances[i].y);
    const TexelGrid grid = texel_grid(p);
    const std::int64_t work = static_cast<std::int64_t>(static_cast<std::uint64_t>(n) * grid.texels);
#pragma omp parallel for
    for (std::int64_t k = 0; k < work; ++k)
        place_texel(static_cast<std::uint64_t>(k), grid, instances.data(), stamps.data(), heights.data(), ids.data());
}

}  // namespace stamp_instancer::reference
