// Each operation export called again and again on one queue, as a host calls it after every edit:
// the first call is not timed, so the figures are those of the second and later calls (the
// runtime's workers, kept memory blocks and task workers already there). Arguments: grid side,
// thread count. Compare 1 and 4 threads, and each export with its plain loops in its own
// benchmark (bench/<area>/).
#include "export_calls.hpp"

#include <benchmark/benchmark.h>

namespace {

void run_repeated(benchmark::State& state, const bench_calls::NamedExport& e) {
    bench_calls::time_later_calls(state, e.make(static_cast<int>(state.range(0))), static_cast<int>(state.range(1)));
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
