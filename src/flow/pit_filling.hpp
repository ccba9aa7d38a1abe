// Pit filling of a working height grid on a Laplacian pyramid: every level but the base is
// filled by passes, from the coarsest, and rebuilt into the level below it, so the base
// receives the filling of all coarser levels without being filled itself.
#pragma once

#include "flow/pit_level.hpp"
#include "flow/pit_passes.hpp"
#include "flow/pit_plan.hpp"
#include "resampling/pyramid.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace pit_filling {

// Fills the pits of `filled` in place; `params.width` sets the depth. Submits every kernel to
// `queue` and waits for none.
template <class Level>
void fill_pits(sycl::queue& queue, sycl::buffer<float, 2>& filled, typename Level::parameters& params) {
    const sycl::range<2> range = filled.get_range();
    const int depth =
        pyramid_depth(static_cast<std::int64_t>(range[0]), static_cast<std::int64_t>(range[1]), params.width);

    Level base(filled, queue);
    resampling::Pyramid<Level> pyramid(base, depth,
                                       [&](Level& finer, int) { return finer.create_subsequent_level(params); });
    pyramid.collapse(
        [&](Level& level, int position) {
            if (position == 0) return;  // the base is rebuilt, never filled
            sycl::buffer<float, 2> scratch(level.range);
            for (int pass = 0; pass < passes_per_level; ++pass)
                fill_pass(queue, level.heights, scratch, level.fill_mask);
        },
        [&](Level& coarse, Level&) { coarse.reconstruct(params); });
}

}  // namespace pit_filling
