// Each operation export called again and again on one queue, as a host calls it after every edit:
// the first call is not timed, so the figures are those of the second and later calls (the
// runtime's workers, kept memory blocks and task workers already there). Arguments: grid side,
// thread count. Compare 1 and 4 threads, and each export with its plain loops in its own
// benchmark (bench/<area>/).
#include "export_calls.hpp"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <sycl/sycl.hpp>

namespace {

void run_repeated(benchmark::State& state, const bench_calls::NamedExport& e) {
    const int size = static_cast<int>(state.range(0));
    const int before = omp_get_max_threads();
    omp_set_num_threads(static_cast<int>(state.range(1)));
    sycl::queue queue(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    bench_calls::ExportCall c = e.make(size);
    c.prepare();
    if (c.call(&queue) != ORVO_STATUS_OK) state.SkipWithError("the first call failed");
    for (auto _ : state) {
        state.PauseTiming();
        c.prepare();
        state.ResumeTiming();
        if (c.call(&queue) != ORVO_STATUS_OK) state.SkipWithError("a call failed");
    }
    state.counters["threads"] = static_cast<double>(state.range(1));
    omp_set_num_threads(before);
}

const bool registered = [] {
    for (const bench_calls::NamedExport& e : bench_calls::every_export())
        benchmark::RegisterBenchmark((std::string("BM_Repeated/") + e.name).c_str(),
                                     [&e](benchmark::State& s) { run_repeated(s, e); })
            ->ArgsProduct({{512, 1024}, {1, 4}})
            ->ArgNames({"size", "threads"})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return true;
}();

}  // namespace
