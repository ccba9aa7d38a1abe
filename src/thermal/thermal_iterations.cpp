// The weathering iterations of one level: the iteration schedule, the kernels of each
// iteration, the exchange of current and next grids and the progress step.
#include "thermal/thermal_iteration.hpp"
#include "thermal/thermal_schedule.hpp"
#include "thermal/thermal_simulation.hpp"

#include <utility>

namespace thermal {

void Thermal::simulation(float n, LaplacianLevel& level, int level_index, float /*unused*/) {
    // A mask is applied only if the parameter asks for it and the level's mask buffer has more
    // than one cell; with a one-cell buffer the kernels never index it.
    const bool weathering_mask_on = parameters.use_weathering_mask != 0 && level.weathering_mask.size() != 1;
    const bool loss_mask_on = parameters.use_loss_mask != 0 && level.loss_mask.size() != 1;
    const index_t rows = static_cast<index_t>(level.range[0]);
    const index_t columns = static_cast<index_t>(level.range[1]);
    Weathering w = level_weathering(parameters, static_cast<int>(columns));
    // For example, talus 0.5 and scale 2 give a talus drop of 1.
    float talus_drop = w.talus * w.scale;
    const float transit_loss = parameters.transit_loss;

    // Allocated once per call and reused by every iteration; an ordinary iteration uses only
    // slope, a window one only the drift pair.
    sycl::buffer<float, 2> slope(level.range);
    sycl::buffer<float, 2> drift_x(level.range);
    sycl::buffer<float, 2> drift_y(level.range);
    const StencilLauncher launch(queue);

    const IterationPlan plan = IterationPlan::of(n, level_index, level.finer == nullptr);
    const int count = iteration_count(n);
    const double cells = static_cast<double>(rows * columns);

    for (int i = 0; i < count; ++i) {
        const bool window = plan.window(i);
        // Nothing in the loop restores w.talus or talus_drop, so once settled, every later
        // iteration also runs with zero talus.
        if (plan.settled(i)) {
            w.talus = 0.0f;
            talus_drop = 0.0f;
        }
        const IterationInputs inputs{{w, talus_drop, transit_loss, weathering_mask_on, loss_mask_on, rows, columns},
                                     slope,
                                     drift_x,
                                     drift_y};
        submit_iteration(queue, launch, level, inputs, window);
        // The swap exchanges buffer handles, so the next iteration's kernels read the grids just
        // written.
        std::swap(level.heights, level.next_heights);
        std::swap(level.loose, level.next_loose);
        if (progress.add(cells)) break;
    }
}

}  // namespace thermal
