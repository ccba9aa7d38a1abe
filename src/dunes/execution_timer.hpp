// Timing of a whole call on the monotonic clock: one sample per timed interval, in ticks, and
// the smallest of them in milliseconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace arrakis {

class ExecutionTimer {
public:
    using clock = std::chrono::steady_clock;

    ExecutionTimer()
        : ms_per_tick(1000.0 / static_cast<double>(clock::period::den) * static_cast<double>(clock::period::num)) {}

    void start() { start_ticks = clock::now().time_since_epoch().count(); }

    // Appends the ticks since start: the full 64-bit difference of the readings.
    void stop() {
        stop_ticks = clock::now().time_since_epoch().count();
        samples.push_back(stop_ticks - start_ticks);
    }

    // The smallest sample in milliseconds; throws when nothing was measured (also right after a
    // clear, when the count of samples still equals the sorted count of 0).
    double smallest_ms() {
        if (samples.empty()) throw std::runtime_error("No measurements is done");
        if (static_cast<std::int64_t>(samples.size()) != sorted_count) {
            std::sort(samples.begin(), samples.end());
            sorted_count = static_cast<std::int64_t>(samples.size());
        }
        return static_cast<double>(samples.front()) * ms_per_tick;
    }

    std::vector<std::int64_t> samples;
    std::int64_t sorted_count = 0;
    std::int64_t start_ticks = 0;
    std::int64_t stop_ticks = 0;
    double ms_per_tick;
};

}  // namespace arrakis
