// Kernels on a machine whose cores are shared with another program: the benchmark starts its own
// competing busy process, pinned to the last core, for the runs marked "busy". Thermal weathering
// at 1024 x 1024 and Shade at 2048 x 2048 on all cores with the busy process, against all cores
// but one and all cores on the quiet machine. No environment variable is needed or read.
#include "export_calls.hpp"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// A process that spins on one core until it is ended, or until this process has gone (a shell
// loop that checks for its parent). It is spawned without copying this process's memory map: a
// forked copy would turn later writes here into copy-on-write faults.
class BusyProcess {
public:
    // cpu < 0: no process.
    explicit BusyProcess(int cpu) {
        if (cpu < 0) return;
        char sh[] = "sh", flag[] = "-c", loop[] = "while kill -0 $PPID 2>/dev/null; do :; done";
        char* argv[] = {sh, flag, loop, nullptr};
        if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, argv, environ) != 0) {
            pid_ = -1;
            return;
        }
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(pid_, sizeof set, &set);
    }
    ~BusyProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    BusyProcess(const BusyProcess&) = delete;
    BusyProcess& operator=(const BusyProcess&) = delete;
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

void run(benchmark::State& state, bench_calls::ExportCall (*make)(int), int size, int threads, bool busy) {
    const BusyProcess competitor(busy ? omp_get_num_procs() - 1 : -1);
    if (busy && !competitor.started()) state.SkipWithError("no busy process");
    bench_calls::time_later_calls(state, make(size), threads);
    state.counters["busy"] = busy ? 1 : 0;
}

const bool registered = [] {
    const int cores = omp_get_num_procs();
    const struct {
        const char* name;
        bench_calls::ExportCall (*make)(int);
        int size;
    } cases[] = {{"ThermalSimulation", &bench_calls::thermal_call, 1024}, {"Shade", &bench_calls::shade_call, 2048}};
    const struct {
        int threads;
        bool busy;
    } setups[] = {{cores - 1, false}, {cores, false}, {cores, true}};
    for (const auto& c : cases)
        for (const auto& s : setups) {
            if (s.threads < 1) continue;
            const std::string name = std::string("BM_SharedCores/") + c.name + "/" + std::to_string(c.size) +
                                     "/threads:" + std::to_string(s.threads) + (s.busy ? "/busy" : "/quiet");
            benchmark::RegisterBenchmark(name.c_str(), [c, s](benchmark::State& st) {
                run(st, c.make, c.size, s.threads, s.busy);
            })->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    return true;
}();

}  // namespace
