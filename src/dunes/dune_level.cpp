/*
 * Builds the single dune level over the host's grids and submits one kernel that prepares them for
 * the time steps.
 */
#include "dunes/dune_level.hpp"

#include <cstdint>

namespace arrakis {

LaplacianLevel::LaplacianLevel(usm_ptr<float, 2>&& height_, usm_ptr<float, 2>&& sand_, usm_ptr<float, 2>&& output_,
                               sycl::queue& q)
    : queue(&q),
      range(height_.state->range),
      height(std::move(height_)),
      sand(std::move(sand_)),
      bedrock(range, q),
      output(std::move(output_)),
      delta(range, q) {
    float* out = output.state->data;
    float* dlt = delta.state->data;
    float* bed = bedrock.state->data;
    float* hgt = height.state->data;
    const float* snd = sand.state->data;
    const auto cols = static_cast<std::uint32_t>(range[1]);
    q.parallel_for(range, [=](sycl::item<2> it) {
        const std::uint32_t i = static_cast<std::uint32_t>(it[0]) * cols + static_cast<std::uint32_t>(it[1]);
        out[i] = 0.0f;
        dlt[i] = 0.0f;
        // Bedrock must take height before sand is added on the next line; height then holds ground
        // plus sand.
        bed[i] = hgt[i];
        hgt[i] = hgt[i] + snd[i];
    });
}

}  // namespace arrakis
