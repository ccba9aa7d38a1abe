// The export frame: estimates, budget, announcements, catch clauses, statuses and the routes
// of its messages.
#include "boundary_host.hpp"

#include "runtime/device_callbacks.hpp"
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/simulation_base.hpp"
#include "runtime/usm_ptr.hpp"

#include <hostsycl/control.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

namespace {
// This copy is passed by reference to run_guarded and SimulationBase, so the tests can read
// afterwards whether a frame stored a record in it. thread_local gives each thread its own copy.
thread_local HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy
}  // namespace

namespace {

using Events = std::vector<std::string>;
// MiB is int64, so products such as 64 * MiB (67,108,864) are computed in 64 bits.
constexpr std::int64_t MiB = 1 << 20;

// SetUp clears every piece of global state the frame reads or writes: the device list, both logs,
// the device layer's record, this file's copy, both flags and the pinned pool registry. Each test
// therefore starts with nothing pending and no stale record.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_devices();
        host_log(0).clear();
        host_log(1).clear();
        // The device layer's copy holds record 1, as after CreateSyclQueue(..., record 1);
        // the operation is called with record 0.
        store_device_callbacks(recording_callbacks(1));
        file_callbacks = default_host_callbacks();
        async_error_seen = false;
        memory_probe_active = false;
        pinned_memory_pools.clear();
    }
    void TearDown() override {
        store_device_callbacks(default_host_callbacks());
        reset_devices();
    }

    // The full frame, called with record 0 as the caller and this file's copy. The caller record
    // lives only for the call, so anything that keeps its address must not outlive run_guarded.
    template <class Body>
    ExportStatus run(sycl::queue& q, Estimate estimate, Body&& body, const FrameOptions& options = {}) {
        const HostCallbacks caller = recording_callbacks(0);
        return run_guarded(handle_from_queue(&q), estimate, &caller, file_callbacks, body, options);
    }

    // This returns a copy, so the comparison sees the log as it was at that moment.
    static Events events(int which) { return host_log(which).events; }
};

// The expected budget is the estimate, raised to at least 64 MiB. A discrete GPU stays at 64 MiB
// even for 512 MiB. For example, 64 MiB+1 gives 67,108,865, and -5 gives 67,108,864.
TEST_F(FrameTest, BudgetFollowsEstimateAndDevice) {
    struct Case {
        const char* what;
        bool gpu;
        bool discrete;
        std::int64_t estimate;
        std::int64_t budget;
    };
    const Case cases[] = {
        {"one byte", false, false, 1, 64 * MiB},
        {"exactly 64 MiB", false, false, 64 * MiB, 64 * MiB},
        {"64 MiB + 1", false, false, 64 * MiB + 1, 64 * MiB + 1},
        {"negative", false, false, -5, 64 * MiB},
        {"discrete GPU, large", true, true, 512 * MiB, 64 * MiB},
        {"integrated GPU, large", true, false, 512 * MiB, 512 * MiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host_log(0).clear();
        sycl::queue q = c.gpu ? gpu_queue({.memory = 1024 * MiB, .discrete = c.discrete}) : cpu_queue();
        EXPECT_EQ(host_memory_budget(q, c.estimate), c.budget);
        // What the frame announces (a frame on a simulated GPU probes 256 MiB, so CPU only).
        if (!c.gpu) {
            EXPECT_EQ(run(q, c.estimate, [] {}), ORVO_STATUS_OK);
            const std::string bytes = std::to_string(c.budget);
            // The full frame reports the budget, not the estimate, through the caller's record,
            // both before the body runs and after it.
            EXPECT_EQ(events(0), (Events{"reserved " + bytes, "released " + bytes}));
        }
    }
}

// The estimate is width×height×bytes_per_cell÷divisor. A dimension of zero or less gives FAILURE,
// and a product beyond int64 gives INSUFFICIENT_MEMORY. For example, 4096×4096×68 = 1,140,850,688.
TEST_F(FrameTest, GridEstimateRefusesBadSizesAndOverflow) {
    struct Case {
        int width, height;
        std::uint64_t bytes_per_cell, divisor;
        ExportStatus refusal;
        std::int64_t bytes;
    };
    const Case cases[] = {
        {4096, 4096, 68, 1, ORVO_STATUS_OK, 1'140'850'688},
        {3, 5, 64, 3, ORVO_STATUS_OK, 320},  // mask: 64 × 15 ÷ 3
        {3, 5, 48, 3, ORVO_STATUS_OK, 240},
        {1, 1, 48, 3, ORVO_STATUS_OK, 16},
        // 4·(2^31−1)² fits 64 unsigned bits but not 63; the unsigned division brings it back.
        {INT_MAX, INT_MAX, 4, 3, ORVO_STATUS_OK, 6'148'914'685'509'894'145},
        {INT_MAX, INT_MAX, 4, 1, ORVO_STATUS_INSUFFICIENT_MEMORY, 0},
        {INT_MAX, INT_MAX, 68, 1, ORVO_STATUS_INSUFFICIENT_MEMORY, 0},
        {INT_MAX, INT_MAX, 64, 3, ORVO_STATUS_INSUFFICIENT_MEMORY, 0},
        {0, 16, 68, 1, ORVO_STATUS_FAILURE, 0},
        {16, 0, 68, 1, ORVO_STATUS_FAILURE, 0},
        {-4, -4, 68, 1, ORVO_STATUS_FAILURE, 0},
        {INT_MIN, 1, 68, 1, ORVO_STATUS_FAILURE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.bytes_per_cell << " / " << c.divisor);
        const Estimate e = grid_estimate(c.width, c.height, c.bytes_per_cell, c.divisor);
        EXPECT_EQ(e.refusal, c.refusal);
        // The byte count is compared only for accepted estimates; refused ones are judged by their
        // status alone.
        if (e.ok()) {
            EXPECT_EQ(e.bytes, c.bytes);
        }
    }
}

// For each refusal the body does not run, neither log hears anything, and this file's copy keeps
// the default error callback. async_error_seen is set beforehand to show that the refusal leaves
// it as it was.
TEST_F(FrameTest, RefusedCallsTouchNothing) {
    sycl::queue gpu = gpu_queue({.memory = 512 * MiB});
    sycl::queue cpu = cpu_queue();
    struct Case {
        const char* what;
        sycl::queue* queue;
        Estimate estimate;
        ExportStatus status;
    };
    const Case cases[] = {
        {"grid size zero", &cpu, grid_estimate(0, 8, 68), ORVO_STATUS_FAILURE},
        {"overflowing estimate", &cpu, grid_estimate(INT_MAX, INT_MAX, 68), ORVO_STATUS_INSUFFICIENT_MEMORY},
        // Fits the device, but not with the 256 MiB margin on top.
        {"probe refuses", &gpu, Estimate(300 * MiB), ORVO_STATUS_INSUFFICIENT_MEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool ran = false;
        async_error_seen = true;
        EXPECT_EQ(run(*c.queue, c.estimate, [&] { ran = true; }), c.status);
        EXPECT_FALSE(ran);
        EXPECT_TRUE(events(0).empty());
        EXPECT_TRUE(events(1).empty());
        EXPECT_EQ(file_callbacks.error, default_host_callbacks().error);
        EXPECT_TRUE(async_error_seen);  // not even cleared
        EXPECT_FALSE(memory_probe_active);
    }
    // The probe on the GPU left no device memory allocated.
    EXPECT_EQ(hostsycl::control::device_memory_in_use(gpu.get_device()), 0u);

    // A null queue is refused the same way.
    const HostCallbacks caller = recording_callbacks(0);
    EXPECT_EQ(run_guarded(nullptr, Estimate(1), &caller, file_callbacks, [] {}), ORVO_STATUS_FAILURE);
    EXPECT_TRUE(events(0).empty());
}

// Device queries that fail before the caller's record is stored (the probe's type query, the
// budget's name query) are errors like any other: the caller hears of them, not whichever
// record the file's copy holds, and a text that cannot be had becomes a placeholder.
TEST_F(FrameTest, FailingDeviceQueriesReachTheCaller) {
    struct Case {
        const char* query;
        std::string message;
    };
    const Case cases[] = {
        {"device_type", "error Runtime error on device Simulated GPU (CUDA): refused"},
        {"name", "error Runtime error on device Unknown (CUDA): refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        host_log(0).clear();
        sycl::queue q = gpu_queue();
        // This makes the named device query throw a SYCL error with the text "refused".
        hostsycl::control::set_query_fault(1, {.kind = hostsycl::control::fault_kind::sycl_error, .text = "refused"},
                                           c.query);
        bool ran = false;
        EXPECT_EQ(run(q, Estimate(MiB), [&] { ran = true; }), ORVO_STATUS_FAILURE);
        EXPECT_FALSE(ran);
        // The error is the only entry; no "reserved" line comes before it, so the failure stops
        // the frame before any budget announcement.
        EXPECT_EQ(events(0), Events{c.message});
        EXPECT_TRUE(events(1).empty());
        EXPECT_FALSE(memory_probe_active);
    }
    // Inside the work the placeholder stands in the same way.
    host_log(0).clear();
    sycl::queue q = gpu_queue();
    EXPECT_EQ(run(q, Estimate(MiB),
                  [&] {
                      // The fault is set inside the body, after the budget was announced, so the
                      // device name in the thrown error's message falls back to "Unknown".
                      hostsycl::control::set_query_fault(
                          1, {.kind = hostsycl::control::fault_kind::sycl_error, .text = "refused"}, "");
                      throw sycl::exception(sycl::make_error_code(sycl::errc::invalid), "bad range");
                  }),
              ORVO_STATUS_FAILURE);
    const std::string budget = std::to_string(64 * MiB);
    EXPECT_EQ(events(0), (Events{"reserved " + budget, "error Runtime error on device Unknown (CUDA): bad range",
                                 "released " + budget}));
}

TEST_F(FrameTest, AllocationFailureInsideTheWork) {
    sycl::queue q = gpu_queue({.memory = 1024 * MiB, .name = "Simulated GPU"});
    const HostCallbacks caller = recording_callbacks(0);
    const ExportStatus again = run(q, Estimate(MiB), [&] {
        SimulationBase base(handle_from_queue(&q), &caller, file_callbacks);
        // 2^40 floats, about 4 TiB, cannot fit the 1024 MiB device. The frame turns the resulting
        // memory allocation error into INSUFFICIENT_MEMORY.
        usm_ptr<float, 1> too_big(sycl::range<1>(std::size_t(1) << 40), q);
    });
    EXPECT_EQ(again, ORVO_STATUS_INSUFFICIENT_MEMORY);
    const std::string budget = std::to_string(64 * MiB);
    // "progress 0" comes from constructing SimulationBase with record 0; it sits between the
    // announcement and the error.
    EXPECT_EQ(events(0), (Events{"reserved " + budget, "progress 0",
                                 "error Memory allocation error on device Simulated GPU (CUDA): Failed to allocate memory on device",
                                 "released " + budget}));
    EXPECT_TRUE(events(1).empty());
    EXPECT_FALSE(memory_probe_active);
    // The pinned pool registry is empty again after a failed run.
    EXPECT_TRUE(pinned_memory_pools.empty());
}

TEST_F(FrameTest, CatchClausesAndTheirTexts) {
    sycl::queue q = cpu_queue();
    struct Case {
        const char* what;
        std::function<void()> fail;
        ExportStatus status;
        std::string message;
    };
    // SYCL memory_allocation errors become INSUFFICIENT_MEMORY. Other SYCL errors, standard
    // exceptions and anything else become FAILURE. Each case has its own text prefix, and the two
    // SYCL texts name the device and its backend.
    const Case cases[] = {
        {"SYCL memory allocation",
         [] { throw sycl::exception(sycl::make_error_code(sycl::errc::memory_allocation), "out of memory"); },
         ORVO_STATUS_INSUFFICIENT_MEMORY, "Memory allocation error on device AdaptiveCpp OpenMP host device (Native): out of memory"},
        {"other SYCL error", [] { throw sycl::exception(sycl::make_error_code(sycl::errc::invalid), "bad range"); },
         ORVO_STATUS_FAILURE, "Runtime error on device AdaptiveCpp OpenMP host device (Native): bad range"},
        {"standard exception", [] { throw std::out_of_range("index 7"); }, ORVO_STATUS_FAILURE, "Error: index 7"},
        {"anything else", [] { throw 42; }, ORVO_STATUS_FAILURE, "Unknown exception occurred."},
    };
    const std::string budget = std::to_string(64 * MiB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host_log(0).clear();
        EXPECT_EQ(run(q, Estimate(MiB), [&] { c.fail(); }), c.status);
        // Every clause's message goes to record 0, between the budget's announcement and its
        // release.
        EXPECT_EQ(events(0), (Events{"reserved " + budget, "error " + c.message, "released " + budget}));
        EXPECT_TRUE(events(1).empty());
    }
}

TEST_F(FrameTest, StatusOfEachStyle) {
    sycl::queue q = cpu_queue();
    // A bool body reports cancellation: true gives CANCELLED and false gives OK. A void body
    // always counts as OK.
    EXPECT_EQ(run(q, Estimate(1), [] { return false; }), ORVO_STATUS_OK);
    EXPECT_EQ(run(q, Estimate(1), [] { return true; }), ORVO_STATUS_CANCELLED);
    EXPECT_EQ(run(q, Estimate(1), [] {}), ORVO_STATUS_OK);

    // An asynchronous error turns either style into 3, also a cancelled run; it is reported
    // through the record of the last queue creation, the frame's own texts through the caller's.
    // An asynchronous error of any kind does so, with its kind's text.
    const auto fail_async = [&](hostsycl::control::fault_kind kind) {
        hostsycl::control::record_async_error(q, {.kind = kind, .text = "kernel fault"});
    };
    EXPECT_EQ(run(q, Estimate(1), [&] { fail_async(hostsycl::control::fault_kind::sycl_error); }),
              ORVO_STATUS_FAILURE);
    EXPECT_EQ(run(q, Estimate(1), [&] {
                  fail_async(hostsycl::control::fault_kind::std_error);
                  return true;
              }),
              ORVO_STATUS_FAILURE);
    EXPECT_EQ(run(q, Estimate(1), [&] { fail_async(hostsycl::control::fault_kind::other); }), ORVO_STATUS_FAILURE);
    EXPECT_EQ(events(1), (Events{"error Caught asynchronous SYCL exception: kernel fault", "error Error: kernel fault",
                                 "error Unknown exception occurred."}));
    // starting_with is used because record 0 still holds the reserved and released lines; only its
    // error lines must be absent.
    EXPECT_TRUE(host_log(0).starting_with("error").empty());
}

TEST_F(FrameTest, CancelledRunWithAsynchronousErrorGivesFailure) {
    sycl::queue q = cpu_queue();
    // The host answers every cancel query with yes. progress.add(10) therefore returns true and
    // base.cancelled is what the body returns.
    host_log(0).cancel = [] { return true; };
    const HostCallbacks caller = recording_callbacks(0);
    const ExportStatus status = run(q, Estimate(1), [&] {
        SimulationBase base(handle_from_queue(&q), &caller, file_callbacks);
        base.progress.add_total(10);
        hostsycl::control::record_async_error(q, {.kind = hostsycl::control::fault_kind::sycl_error, .text = "lost"});
        EXPECT_TRUE(base.progress.add(10));
        return base.cancelled;
    });
    // The asynchronous error outranks the cancellation, so the status is FAILURE rather than
    // CANCELLED.
    EXPECT_EQ(status, ORVO_STATUS_FAILURE);
    EXPECT_EQ(events(1), (Events{"error Caught asynchronous SYCL exception: lost"}));
}

TEST_F(FrameTest, MessagesGoToTheRecordTheOperationStored) {
    sycl::queue q = cpu_queue();
    // Another source file's export stored record 1 in its own copy.
    HostCallbacks other_file = default_host_callbacks();
    const HostCallbacks other_caller = recording_callbacks(1);
    // A run through another file's copy with record 1. Its announcements are then cleared, so only
    // the second run's routing is checked.
    EXPECT_EQ(run_guarded(handle_from_queue(&q), Estimate(1), &other_caller, other_file, [] {}), ORVO_STATUS_OK);
    host_log(1).clear();

    EXPECT_EQ(run(q, Estimate(1), [] { throw std::runtime_error("ours"); }), ORVO_STATUS_FAILURE);
    // Although the other file's run stored record 1, this file's run reports its error only to
    // record 0: each file's copy is kept apart.
    EXPECT_EQ(host_log(0).starting_with("error"), (Events{"error Error: ours"}));
    EXPECT_TRUE(events(1).empty());
}

TEST_F(FrameTest, ReleaseAndCaughtErrorsFollowTheRecordStoredLast) {
    // The object stores another record in the file's copy: the budget was announced through
    // the caller's record, its release and the clause's message go through the copy.
    sycl::queue q = cpu_queue();
    const HostCallbacks object_record = recording_callbacks(1);
    EXPECT_EQ(run(q, Estimate(1),
                  [&] {
                      SimulationBase base(handle_from_queue(&q), &object_record, file_callbacks);
                      throw std::runtime_error("late");
                  }),
              ORVO_STATUS_FAILURE);
    const std::string budget = std::to_string(64 * MiB);
    EXPECT_EQ(events(0), (Events{"reserved " + budget}));
    // SimulationBase's constructor sent "progress 0" through the record it was given, and so did
    // the caught error and the release, not the caller's record.
    EXPECT_EQ(events(1), (Events{"progress 0", "error Error: late", "released " + budget}));
}

TEST_F(FrameTest, ErrorsPendingAtACaughtExceptionWaitForTheNextRaise) {
    sycl::queue q = cpu_queue();
    EXPECT_EQ(run(q, Estimate(1),
                  [&] {
                      hostsycl::control::record_async_error(
                          q, {.kind = hostsycl::control::fault_kind::sycl_error, .text = "late"});
                      throw std::runtime_error("early");
                  }),
              ORVO_STATUS_FAILURE);
    // The frame does not raise the pending error when it catches the body's exception. That error
    // is still pending afterwards and reaches record 1 only at the explicit throw_asynchronous
    // below.
    EXPECT_TRUE(events(1).empty());
    q.throw_asynchronous();
    EXPECT_EQ(events(1), (Events{"error Caught asynchronous SYCL exception: late"}));
}

TEST_F(FrameTest, HooksAndReducedFrame) {
    sycl::queue q = cpu_queue();
    sycl::queue small_gpu = gpu_queue({.memory = 512 * MiB});
    const HostCallbacks caller = recording_callbacks(0);
    const std::string budget = std::to_string(64 * MiB);

    // The entry hook speaks before the probe, so also when it refuses.
    FrameOptions entry;
    // The hook logs through a copy of the caller's record. Its "info 1" is the only entry, because
    // the probe then refuses 300 MiB on 512 MiB.
    entry.at_entry = [&] { copy_host_callbacks(&caller).info("1"); };
    EXPECT_EQ(run(small_gpu, Estimate(300 * MiB), [] {}, entry), ORVO_STATUS_INSUFFICIENT_MEMORY);
    EXPECT_EQ(events(0), (Events{"info 1"}));

    // The report after the final raise sees the pools still registered; they go after it.
    host_log(0).clear();
    FrameOptions timing;
    std::size_t pools_at_report = 0;
    // This hook runs while the pool made by get_pinned_memory_pool is still registered. Its info
    // goes through this file's copy, and the full frame has filled that copy with the caller's
    // record, so the line lands in log 0.
    timing.after_raise = [&] {
        pools_at_report = pinned_memory_pools.size();
        file_callbacks.info("timing");
    };
    EXPECT_EQ(run(q, Estimate(MiB), [&] { get_pinned_memory_pool(q); }, timing), ORVO_STATUS_OK);
    EXPECT_EQ(pools_at_report, 1u);
    EXPECT_TRUE(pinned_memory_pools.empty());
    EXPECT_EQ(events(0), (Events{"reserved " + budget, "info timing", "released " + budget}));

    // The reduced frame announces nothing and stores nothing; its messages use the file's copy.
    host_log(0).clear();
    // The copy is reset so that the check at the end shows the reduced frame stored nothing in it.
    file_callbacks = default_host_callbacks();
    const FrameOptions reduced = FrameOptions::reduced();
    EXPECT_EQ(run(q, Estimate(MiB), [] {}, reduced), ORVO_STATUS_OK);
    EXPECT_EQ(run(q, Estimate(MiB), [] { throw std::runtime_error("x"); }, reduced), ORVO_STATUS_FAILURE);
    // The reduced frame still probes: 300 MiB on the 512 MiB GPU is refused.
    EXPECT_EQ(run(small_gpu, Estimate(300 * MiB), [] {}, reduced), ORVO_STATUS_INSUFFICIENT_MEMORY);
    EXPECT_TRUE(events(0).empty());
    EXPECT_EQ(file_callbacks.memory_reserved, default_host_callbacks().memory_reserved);

    // The unprobed frame does not probe either: a device too small for the estimate still runs
    // the body, and failures keep their status.
    const FrameOptions unprobed = FrameOptions::unprobed();
    bool ran = false;
    EXPECT_EQ(run(small_gpu, Estimate(300 * MiB), [&] { ran = true; }, unprobed), ORVO_STATUS_OK);
    EXPECT_TRUE(ran);
    EXPECT_EQ(run(q, Estimate(MiB), [] { throw std::runtime_error("x"); }, unprobed), ORVO_STATUS_FAILURE);
    // A refused estimate keeps its status even without a probe.
    EXPECT_EQ(run(q, Estimate::refused(ORVO_STATUS_FAILURE), [] {}, unprobed), ORVO_STATUS_FAILURE);
    // Log 0 stays empty, so the unprobed frame also announces nothing, and the thrown error's text
    // does not reach record 0.
    EXPECT_TRUE(events(0).empty());
}

TEST_F(FrameTest, NullCallbacksActAsDoNothing) {
    sycl::queue q = cpu_queue();
    // Record 0 with error and memory_reserved removed. The run with a null caller adds nothing to
    // the log.
    HostCallbacks partial = recording_callbacks(0);
    partial.error = nullptr;
    partial.memory_reserved = nullptr;
    for (const HostCallbacks* caller : std::vector<const HostCallbacks*>{nullptr, &partial}) {
        EXPECT_EQ(run_guarded(handle_from_queue(&q), Estimate(1), caller, file_callbacks,
                              [&] {
                                  SimulationBase base(handle_from_queue(&q), caller, file_callbacks);
                                  base.progress.add_total(1);
                                  base.progress.add(1);
                                  throw std::runtime_error("unheard");
                              }),
                  ORVO_STATUS_FAILURE);
    }
    // Only the partial record's run is heard. Progress 0 and 100 come from add_total(1) then
    // add(1), followed by a cancel query. There is no "reserved" line and no error line, because
    // those callbacks are null, yet the release is still sent.
    EXPECT_EQ(events(0), (Events{"progress 0", "progress 100", "cancel?", "released " + std::to_string(64 * MiB)}));
}

}  // namespace
