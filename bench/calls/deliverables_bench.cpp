// ThermalSimulation at 1024 x 1024 on the host processor through each deliverable, both loaded
// into one process with dlopen: Orvo.AdaptiveCpp beside Orvo.oneAPI, which should take about the
// same time (their kernels are the same source on the same host runtime, in two flavours).
// Interleave the two with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include "../common/export_parameters.hpp"
#include "../common/synthetic_terrain.hpp"

#include "orvo_library.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A deliverable with a queue on the host processor, kept for the whole run.
struct Deliverable {
    explicit Deliverable(const char* path)
        : library(path),
          thermal(library.symbol<decltype(&ThermalSimulation)>("ThermalSimulation")),
          queue(library.create_queue("cpu", &callbacks)) {}
    ~Deliverable() {
        if (queue) library.destroy_queue(queue);
    }
    OrvoLibrary library;
    decltype(&ThermalSimulation) thermal;
    HostCallbacks callbacks{};
    QueueHandle queue;
};

Deliverable& deliverable(const char* path) {
    static Deliverable adaptivecpp(ORVO_ADAPTIVECPP_LIBRARY);
    static Deliverable oneapi(ORVO_ONEAPI_LIBRARY);
    return std::string(path) == ORVO_ONEAPI_LIBRARY ? oneapi : adaptivecpp;
}

void thermal_through(benchmark::State& state, const char* path) {
    Deliverable& d = deliverable(path);
    if (!d.queue) {
        state.SkipWithError("no queue on the host processor");
        return;
    }
    const int size = static_cast<int>(state.range(0));
    const ThermalParameters p = bench::thermal_full_parameters(size);
    const std::vector<float> input = bench::synthetic_terrain(size);
    std::vector<float> heights(input.size()), loose(input.size()), weathered(input.size());
    for (auto _ : state) {
        state.PauseTiming();
        heights = input;
        state.ResumeTiming();
        if (d.thermal(d.queue, heights.data(), loose.data(), weathered.data(), nullptr, nullptr, &p, nullptr) !=
            ORVO_STATUS_OK) {
            state.SkipWithError("ThermalSimulation failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(size) * size);
}

BENCHMARK_CAPTURE(thermal_through, AdaptiveCpp, ORVO_ADAPTIVECPP_LIBRARY)
    ->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(thermal_through, oneAPI, ORVO_ONEAPI_LIBRARY)
    ->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
