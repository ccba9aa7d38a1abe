// Pit filling of a working height grid on a Laplacian pyramid: every level but the base is
// filled by passes, from the coarsest, and rebuilt into the level below it, so the base
// receives the filling of all coarser levels without being filled itself.
#pragma once

#include "flow/pit_level.hpp"
#include "flow/pit_passes.hpp"
#include "flow/pit_plan.hpp"

#include <sycl/sycl.hpp>

#include <deque>
#include <memory>

namespace pit_filling {

// Fills the pits of `filled` in place; `params.width` sets the depth. Submits every kernel to
// `queue` and waits for none.
template <class Level, class Params>
void fill_pits(sycl::queue& queue, sycl::buffer<float, 2>& filled, Params& params) {
    const std::size_t depth = level_ranges(filled.get_range(), params.width).size();

    Level base(filled, queue);
    std::deque<std::unique_ptr<Level>> levels;  // the coarsest at the back
    while (levels.size() + 1 < depth) {
        Level& finest_so_far = levels.empty() ? base : *levels.back();
        levels.push_back(finest_so_far.create_subsequent_level(params));
    }

    while (!levels.empty()) {
        Level& coarse = *levels.back();
        sycl::buffer<float, 2> scratch(coarse.range);
        for (int pass = 0; pass < passes_per_level; ++pass) fill_pass(queue, coarse.heights, scratch, coarse.fill_mask);
        coarse.reconstruct(params);
        levels.pop_back();
    }
}

}  // namespace pit_filling
