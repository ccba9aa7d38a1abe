// GetDevices over a topology of 20 simulated devices (graphics processors under Level Zero and
// OpenCL, processors, the host processor): the scan's queries, driver gates, capability filter and
// one kernel test per device. Goal: below 1 ms per device. Built against each deliverable's
// static library; the figure per device is the counter "per_device".
#include <orvo.h>

#include <hostsycl/control.hpp>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace control = hostsycl::control;

std::vector<control::device_config> twenty_devices() {
    std::vector<control::device_config> devices{control::host_device_config()};
    for (int i = 0; devices.size() < 20; ++i) {
        control::device_config gpu = control::cuda_gpu_config();
        gpu.backend = i % 2 == 0 ? sycl::backend::level_zero : sycl::backend::opencl;
        gpu.name = "Simulated GPU " + std::to_string(i);
        gpu.vendor = "Intel(R) Corporation";
        gpu.vendor_id = 32902;
        gpu.driver_version = gpu.backend == sycl::backend::level_zero ? "1.3.26241" : "31.0.101.4313";
        gpu.host_unified_memory = i % 3 == 0;
        gpu.global_mem_size = std::uint64_t{4} << 30;
        devices.push_back(gpu);
    }
    return devices;
}

void BM_GetDevices(benchmark::State& state) {
    const std::vector<control::device_config> devices = twenty_devices();
    control::set_devices(devices);
    std::uint32_t listed = 0;
    for (auto _ : state) {
        DeviceInfo* records = nullptr;
        GetDevices(&records, &listed);
        benchmark::DoNotOptimize(records);
        FreeDevices(records);
    }
    control::reset();
    state.counters["devices"] = static_cast<double>(devices.size());
    state.counters["listed"] = listed;
    state.counters["per_device"] = benchmark::Counter(static_cast<double>(state.iterations() * devices.size()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GetDevices)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
