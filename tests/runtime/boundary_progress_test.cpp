// The simulation objects' head: callbacks copy, progress reports every 5 %, cancellation and
// the release of the queue's pinned pools.
#include "boundary_host.hpp"

#include "runtime/device_callbacks.hpp"
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/simulation_base.hpp"

#include <hostsycl/control.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace {
HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy
}  // namespace

namespace {

using Events = std::vector<std::string>;

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_devices();
        host_log(0).clear();
        host_log(1).clear();
        device_file_callbacks() = recording_callbacks(1);
        file_callbacks = default_host_callbacks();
        async_error_seen = false;
        pinned_memory_pools.clear();
    }
    void TearDown() override {
        device_file_callbacks() = default_host_callbacks();
        pinned_memory_pools.clear();
        reset_devices();
    }
    sycl::queue q = cpu_queue();
    QueueHandle handle = handle_from_queue(&q);
    HostCallbacks caller = recording_callbacks(0);
};

// The host's view of a run of 1000 units in adds of 10 that the host cancels at `cancel_at`
// percent (0: never): 0 % from the constructor, then each 5 % followed by the cancel question.
// Each add is one percent, so the number of adds made is the last percent reported.
std::pair<Events, int> expected_run(int cancel_at) {
    Events events{"progress 0"};
    int percent = 5;
    for (; percent <= 100; percent += 5) {
        events.push_back(fmt::format("progress {}", percent));
        events.push_back("cancel?");
        if (percent == cancel_at) break;
    }
    return {events, std::min(percent, 100)};
}

double last_percent = -1;

TEST_F(ProgressTest, ReportsEveryFivePercentAndStopsWhenCancelled) {
    caller.progress = [](double p) {
        last_percent = p;
        host_log(0).events.push_back(fmt::format("progress {}", p));
    };
    for (int cancel_at : {0, 35}) {
        SCOPED_TRACE(cancel_at);
        host_log(0).clear();
        host_log(0).cancel = [cancel_at] { return cancel_at != 0 && last_percent == cancel_at; };
        int adds = 0;
        const ExportStatus status = run_guarded(handle, Estimate(1), &caller, file_callbacks, [&] {
            SimulationBase base(handle, &caller, file_callbacks);
            base.progress.add_total(1000);
            for (int i = 0; i < 100; ++i) {
                ++adds;
                if (base.progress.add(10)) break;
            }
            return base.cancelled;
        });
        const auto [events, expected_adds] = expected_run(cancel_at);
        Events logged = host_log(0).events;
        logged.erase(logged.begin());  // reserved
        logged.pop_back();             // released
        EXPECT_EQ(logged, events);
        EXPECT_EQ(adds, expected_adds);
        EXPECT_EQ(status, cancel_at != 0 ? ORVO_STATUS_CANCELLED : ORVO_STATUS_OK);
    }
}

TEST_F(ProgressTest, ThresholdsAndEmptyTotals) {
    struct Step {
        double total;  // announced before the add (0: nothing announced)
        double add;
        bool reports;
        double percent;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // One add passing six thresholds reports once and moves the threshold one step, so the
        // next five adds report again until it has caught up.
        {"big add",
         {{100, 30, true, 30}, {0, 0, true, 30}, {0, 0, true, 30}, {0, 0, true, 30}, {0, 0, true, 30},
          {0, 0, true, 30}, {0, 0, false, 0}, {0, 5, true, 35}}},
        // A larger total pulls the threshold back below the work done: the next add reports.
        {"second total", {{100, 90, true, 90}, {100, 1, true, 45.5}}},
        // Nothing announced, or only 0: every add reports 100, never NaN.
        {"no total", {{0, 0, true, 100}, {0, 3, true, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host_log(0).clear();
        SimulationBase base(handle, &caller, file_callbacks);
        for (const Step& s : c.steps) {
            if (s.total != 0) base.progress.add_total(s.total);
            host_log(0).clear();
            EXPECT_FALSE(base.progress.add(s.add));
            EXPECT_EQ(host_log(0).events,
                      s.reports ? (Events{fmt::format("progress {}", s.percent), "cancel?"}) : Events{});
        }
    }
}

TEST_F(ProgressTest, OnlyReportsRaiseAsynchronousErrors) {
    SimulationBase base(handle, &caller, file_callbacks);
    base.progress.add_total(100);
    hostsycl::control::record_async_error(q, {.kind = hostsycl::control::fault_kind::sycl_error, .text = "k"});
    base.progress.add(1);
    EXPECT_TRUE(host_log(1).events.empty());
    base.progress.add(4);
    EXPECT_EQ(host_log(1).events, (Events{"error Caught asynchronous SYCL exception: k"}));
    EXPECT_TRUE(async_error_seen);
    EXPECT_FALSE(base.cancelled);
}

TEST_F(ProgressTest, ConstructorStoresTheRecordAndReportsZero) {
    HostCallbacks file_copy = default_host_callbacks();
    {
        SimulationBase base(handle, &caller, file_copy);
        EXPECT_EQ(host_log(0).events, (Events{"progress 0"}));
        EXPECT_EQ(file_copy.error, caller.error);
        EXPECT_EQ(base.callbacks.progress, caller.progress);
        EXPECT_EQ(base.queue_ptr, handle);
        EXPECT_FALSE(base.cancelled);
        EXPECT_TRUE(base.queue_copy == q);
    }
    // A null record works and stores the do-nothing slots.
    SimulationBase quiet(handle, nullptr, file_copy);
    EXPECT_EQ(file_copy.error, default_host_callbacks().error);
}

TEST_F(ProgressTest, DestructionReleasesThePoolsAlsoOnFailure) {
    sycl::queue other = gpu_queue();
    get_pinned_memory_pool(other);
    try {
        SimulationBase base(handle, &caller, file_callbacks);
        get_pinned_memory_pool(q);
        EXPECT_EQ(pinned_memory_pools.size(), 2u);
        throw std::runtime_error("operation failed");
    } catch (const std::runtime_error&) {
    }
    ASSERT_EQ(pinned_memory_pools.size(), 1u);
    EXPECT_TRUE(pinned_memory_pools.front()->queue == other);
}

}  // namespace
