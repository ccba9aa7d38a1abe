/*
 * Implements the dune simulation object. The constructor wraps the host arrays into one level. run
 * announces the total work to the progress tracker and then calls simulation. simulation allocates
 * the step temporaries, runs the time steps with a cancellation check after each one, then clears
 * the output and traces the streak map.
 */
#include "dunes/dune_kernels.hpp"
#include "dunes/dune_simulation.hpp"
#include "runtime/queue_handle.hpp"

#include <cstddef>
#include <cstdint>

namespace arrakis {

namespace {

// The host grids wrapped in the order output, sand, height, then the level over them.
LaplacianLevel root_level(sycl::queue& q, float* height, float* sand, float* output, sycl::range<2> range) {
    usm_ptr<float, 2> out(range, q, output, true, true);
    usm_ptr<float, 2> snd(range, q, sand, true, true);
    usm_ptr<float, 2> hgt(range, q, height, true, true);
    return LaplacianLevel(std::move(hgt), std::move(snd), std::move(out), q);
}

sycl::range<2> grid_range(const Parameters& p) {
    return {static_cast<std::size_t>(static_cast<std::int64_t>(p.height)),
            static_cast<std::size_t>(static_cast<std::int64_t>(p.width))};
}

}  // namespace

Arrakis::Arrakis(QueueHandle q, float* height, float* sand, float* output, const Parameters* p,
                 const HostCallbacks* callbacks, HostCallbacks& file_copy)
    : SimulationBase(q, callbacks, file_copy),
      queue(*queue_from_handle(q)),
      rows(p->height),
      cols(p->width),
      root(root_level(*queue_from_handle(q), height, sand, output, grid_range(*p))),
      parameters(*p) {}

void Arrakis::run() {
    const int steps = step_count(parameters.duration);
    // The total is steps x rows x cols, matching one rows x cols per step; e.g. 3 steps on 64 x 64
    // gives 12288. It is computed in 64 bits before the conversion to double.
    progress.add_total(static_cast<double>(static_cast<std::int64_t>(steps) * rows * cols));
    if (!cancelled) simulation(steps, root);
}

void Arrakis::simulation(int steps, LaplacianLevel& level) {
    // The values are derived once and shared by every kernel of every step.
    const StepValues values = StepValues::from(parameters, rows, cols);
    const sycl::range<2> range = level.range;
    usm_ptr<float, 2> blur_scratch(range, queue);
    usm_ptr<float, 2> exposure(range, queue);
    usm_ptr<float, 2> blurred_height(range, queue);
    usm_ptr<float, 2> wind_x(range, queue);
    usm_ptr<float, 2> wind_y(range, queue);
    const StepGrids grids{level.height.state->data, level.sand.state->data, level.bedrock.state->data,
                          level.delta.state->data,  level.output.state->data, blur_scratch.state->data,
                          exposure.state->data,     blurred_height.state->data, wind_x.state->data,
                          wind_y.state->data};
    // A run without steps traces the output map over the wind itself.
    queue.fill(grids.wind_x, 1.0f, range.size());
    queue.fill(grids.wind_y, 0.0f, range.size());

    for (int step = 0; step < steps; ++step) {
        kernels::time_step(queue, grids, values, step);
        // A true result from progress.add sets cancelled and returns. This skips the streak map,
        // leaving output as the level constructor cleared it.
        if (progress.add(static_cast<double>(rows * cols))) {
            cancelled = true;
            return;
        }
    }
    // The wait makes sure the zeroed output is in place before output_map's particles write into
    // it.
    queue.memset(grids.output, 0, range.size() * sizeof(float)).wait();
    kernels::output_map(queue, grids, values);
}

}  // namespace arrakis
