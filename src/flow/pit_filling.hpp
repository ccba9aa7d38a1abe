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
#include <functional>

namespace pit_filling {

// Fills the pits of `filled` in place; `params.width` sets the depth. Submits every kernel to
// `queue` and waits for none. `stop`, when given, is asked between the levels of the build and
// between passes; once it answers true the filling ends where it is and fill_pits returns false
// (`filled` is then unfinished).
template <class Level>
bool fill_pits(sycl::queue& queue, sycl::buffer<float, 2>& filled, typename Level::parameters& params,
               const std::function<bool()>& stop = {}) {
    const sycl::range<2> range = filled.get_range();
    const int depth =
        pyramid_depth(static_cast<std::int64_t>(range[0]), static_cast<std::int64_t>(range[1]), params.width);

    Level base(filled, queue);
    bool stopped = false;
    const auto asked_to_stop = [&] {
        stopped = stopped || (stop && stop());
        return stopped;
    };
    resampling::Pyramid<Level> pyramid(
        base, depth, [&](Level& finer, int) { return finer.create_subsequent_level(params); },
        [&] { return !asked_to_stop(); });
    pyramid.collapse(
        [&](Level& level, int position) {
            if (position == 0 || stopped) return;  // the base is rebuilt, never filled
            sycl::buffer<float, 2> scratch(level.range);
            for (int pass = 0; pass < passes_per_level; ++pass) {
                fill_pass(queue, level.heights, scratch, level.fill_mask);
                if (asked_to_stop()) return;
            }
        },
        [&](Level& coarse, Level&) { coarse.reconstruct(params); }, [&] { return !stopped; });
    return !stopped;
}

}  // namespace pit_filling
