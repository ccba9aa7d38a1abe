/*
 * Backs the test helpers: two static logs indexed 0 and 1, recorder functions per index that
 * append formatted lines to them, and queue factories. recording_callbacks picks record 0 for
 * index 0 and record 1 for any other value. gpu_queue first replaces the simulated device list
 * with the host device plus one configured GPU, then builds an in-order queue with async_handler
 * on the first GPU found; cpu_queue builds the same kind of queue on the CPU.
 */
#include "boundary_host.hpp"

#include "runtime/memory_probe.hpp"

#include <hostsycl/control.hpp>

#include <fmt/format.h>

std::vector<std::string> HostLog::starting_with(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : events) {
        // rfind(prefix, 0) can only match at position 0, so this is a prefix test.
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    }
    return out;
}

HostLog& host_log(int which) {
    static HostLog logs[2];
    // The valid indices are 0 and 1; the logs live for the whole program and are shared by every
    // test.
    return logs[which];
}

namespace {
// The index is a template parameter so that plain function pointers, which carry no state, can
// still write to different logs.
template <int I>
struct Recorder {
    static void progress(double percent) { host_log(I).events.push_back(fmt::format("progress {}", percent)); }
    static bool cancel() {
        // The query is logged before the log's cancel function answers, so tests see each time the
        // library asked.
        host_log(I).events.push_back("cancel?");
        return host_log(I).cancel();
    }
    static void info(const char* text) { host_log(I).events.push_back(std::string("info ") + text); }
    static void error(const char* text) { host_log(I).events.push_back(std::string("error ") + text); }
    static void reserved(size_t bytes) { host_log(I).events.push_back(fmt::format("reserved {}", bytes)); }
    static void released(size_t bytes) { host_log(I).events.push_back(fmt::format("released {}", bytes)); }
    static HostCallbacks record() {
        return HostCallbacks{&progress, &cancel, &info, nullptr, &error, &reserved, &released, nullptr};
    }
};
}  // namespace

HostCallbacks recording_callbacks(int which) {
    return which == 0 ? Recorder<0>::record() : Recorder<1>::record();
}

sycl::queue cpu_queue() {
    return sycl::queue(sycl::cpu_selector_v, async_handler, sycl::property_list{sycl::property::queue::in_order{}});
}

sycl::queue gpu_queue(const GpuSpec& spec) {
    auto config = hostsycl::control::cuda_gpu_config();
    config.name = spec.name;
    config.global_mem_size = spec.memory;
    config.host_unified_memory = !spec.discrete;
    // Removing this aspect simulates a GPU without host USM allocations.
    if (!spec.usm_host_allocations) {
        std::erase(config.aspects, sycl::aspect::usm_host_allocations);
    }
    hostsycl::control::set_devices({hostsycl::control::host_device_config(), config});
    const sycl::device device = sycl::device::get_devices(sycl::info::device_type::gpu).front();
    return sycl::queue(device, async_handler, sycl::property_list{sycl::property::queue::in_order{}});
}

void reset_devices() { hostsycl::control::reset(); }

// Some tests ask for more host memory than exists and expect a null answer, which the address
// sanitizer gives only when told so.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() { return "allocator_may_return_null=1"; }
