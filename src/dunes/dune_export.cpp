// The host's dune operation.
#include "dunes/dune_parameters.hpp"
#include "dunes/dune_simulation.hpp"
#include "dunes/execution_timer.hpp"
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/host_record.hpp"

#include <orvo/dunes.h>

#include <fmt/format.h>

#include <string>

namespace {
thread_local HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy
}  // namespace

ORVO_API ExportStatus DuneSimulation(QueueHandle queue, float* height, float* sand, float* output,
                                     const DuneParameters* parameters, const HostCallbacks* callbacks) noexcept {
    // Requests the kernels cannot run are refused before anything is announced.
    if (queue == nullptr || height == nullptr || sand == nullptr || output == nullptr || parameters == nullptr)
        return ORVO_STATUS_FAILURE;
    const arrakis::Parameters p = read_host_record(parameters);
    if (!arrakis::accepts(p)) return ORVO_STATUS_FAILURE;

    // The interval covers the object's construction, run and destruction and the final wait.
    arrakis::ExecutionTimer timer;
    FrameOptions options;
    options.after_raise = [&] {
        timer.stop();
        const std::string message = fmt::format("Execution time: {} ms", timer.smallest_ms());
        file_callbacks.info(message.c_str());
    };
    return run_guarded(
        queue, grid_estimate(p.width, p.height, 68), callbacks, file_callbacks,
        [&] {
            timer.samples.clear();
            timer.sorted_count = 0;
            timer.start();
            arrakis::Arrakis simulation(queue, height, sand, output, &p, callbacks, file_callbacks);
            simulation.run();
        },
        options);
}
