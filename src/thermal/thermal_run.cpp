#include "resampling/pyramid.hpp"
#include "runtime/create_buffer.hpp"
#include "runtime/queue_handle.hpp"
#include "thermal/thermal_schedule.hpp"
#include "thermal/thermal_simulation.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace thermal {

namespace {

sycl::range<2> grid_range(const Parameters& p) {
    return {static_cast<std::size_t>(static_cast<std::int64_t>(p.height)),
            static_cast<std::size_t>(static_cast<std::int64_t>(p.width))};
}

// The base level over the five host grids. Their buffers are made one after the other, in
// the order heights, loose, weathered, weathering_mask, loss_mask.
LaplacianLevel base_level(sycl::queue& q, sycl::range<2> range, float* heights, float* loose, float* weathered,
                          float* weathering_mask, float* loss_mask) {
    sycl::buffer<float, 2> heights_buffer = create_buffer(heights, range, q, true);
    sycl::buffer<float, 2> loose_buffer = create_buffer(loose, range, q, true);
    sycl::buffer<float, 2> weathered_buffer = create_buffer(weathered, range, q, true);
    sycl::buffer<float, 2> weathering_mask_buffer = create_buffer(weathering_mask, range, q, false);
    sycl::buffer<float, 2> loss_mask_buffer = create_buffer(loss_mask, range, q, false);
    return LaplacianLevel(std::move(heights_buffer), std::move(loose_buffer), std::move(weathered_buffer),
                          std::move(weathering_mask_buffer), std::move(loss_mask_buffer), q);
}

}  // namespace

Thermal::Thermal(sycl::queue* q, float* heights, float* loose, float* weathered, float* weathering_mask,
                 float* loss_mask, const Parameters* p, const HostCallbacks* callbacks, HostCallbacks& file_copy)
    : SimulationBase(handle_from_queue(q), callbacks, file_copy),
      queue(*q),
      range(grid_range(*p)),
      base(base_level(*q, range, heights, loose, weathered, weathering_mask, loss_mask)),
      parameters(*p),
      host_heights(base.heights),
      host_loose(base.loose) {}

void Thermal::run() {
    const Schedule schedule = Schedule::from(parameters);
    const std::vector<LevelPlan> plan = plan_pyramid(schedule, static_cast<std::int64_t>(range[0]),
                                                     static_cast<std::int64_t>(range[1]));
    const auto work = [](const LevelPlan& level) { return static_cast<double>(level_work(level)); };

    // Build the pyramid downward; the plan stops where a level could no longer be halved, and a
    // host that asks to stop between the levels (asked alone once the progress step's interval
    // has passed) ends the build with the levels made so far.
    progress.add_total(work(plan[0]));
    resampling::Pyramid<LaplacianLevel> pyramid(
        base, static_cast<int>(plan.size()),
        [&](LaplacianLevel& finer, int position) {
            auto coarser = finer.create_subsequent_level(parameters);
            progress.add_total(work(plan[position]));
            return coarser;
        },
        [&] { return !progress.poll(); });

    // Collapse it upward: simulate each level from the coarsest, then rebuild its finer level
    // from it (also once the host has cancelled, so the base ends consistent).
    pyramid.collapse(
        [&](LaplacianLevel& level, int position) {
            const int index = plan[position].index;
            if (!cancelled) simulation(schedule.iterations(index), level, index, 0.0f);
        },
        [&](LaplacianLevel& coarse, LaplacianLevel&) { coarse.reconstruct_previous_level(parameters); });
    settle_into_host_grids();
}

void Thermal::settle_into_host_grids() {
    if (base.heights == host_heights && base.loose == host_loose) return;
    queue.submit([&](sycl::handler& cgh) {
        sycl::accessor heights(base.heights, cgh, sycl::read_only);
        sycl::accessor loose(base.loose, cgh, sycl::read_only);
        sycl::accessor out_heights(host_heights, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor out_loose(host_loose, cgh, sycl::write_only, sycl::no_init);
        cgh.parallel_for(range, [=](sycl::item<2> item) {
            out_heights[item] = heights[item];
            out_loose[item] = loose[item];
        });
    });
    std::swap(base.heights, base.next_heights);
    std::swap(base.loose, base.next_loose);
}

}  // namespace thermal
