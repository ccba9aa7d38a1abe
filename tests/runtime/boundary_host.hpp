// Test support for the host boundary: host callbacks that record what the library tells the
// host, and queues on the host processor and on simulated graphics processors.
#pragma once

#include <orvo/common.h>

#include <sycl/sycl.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What one host record received, in order: "progress 5", "cancel?", "info <text>",
// "error <text>", "reserved <bytes>", "released <bytes>".
struct HostLog {
    std::vector<std::string> events;
    std::function<bool()> cancel = [] { return false; };

    std::vector<std::string> starting_with(const std::string& prefix) const;
    void clear() {
        events.clear();
        cancel = [] { return false; };
    }
};

// Two independent host records (0 and 1), each logging into its own HostLog.
HostLog& host_log(int which);
HostCallbacks recording_callbacks(int which);

// An in-order queue with the library's asynchronous handler on the host processor.
sycl::queue cpu_queue();

// The same on a simulated graphics processor with `memory` bytes of device memory.
struct GpuSpec {
    std::uint64_t memory = std::uint64_t(1) << 30;
    bool discrete = true;  // false: reports host-unified memory
    std::string name = "Simulated GPU";
    bool usm_host_allocations = true;
};
sycl::queue gpu_queue(const GpuSpec& spec = {});

// Forgets the simulated devices again.
void reset_devices();
