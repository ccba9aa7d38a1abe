// The memory probe and the asynchronous handler with its two flags.
#include "boundary_host.hpp"

#include "runtime/device_callbacks.hpp"
#include "runtime/host_callbacks.hpp"
#include "runtime/memory_probe.hpp"
#include "runtime/usm_ptr.hpp"

#include <hostsycl/control.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Events = std::vector<std::string>;
using hostsycl::control::fault_kind;
constexpr std::uint64_t device_MiB = 1 << 20;

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_devices();
        host_log(1).clear();
        store_device_callbacks(recording_callbacks(1));
        async_error_seen = false;
        memory_probe_active = false;
    }
    void TearDown() override {
        store_device_callbacks(default_host_callbacks());
        reset_devices();
    }
    static void record(sycl::queue& q, fault_kind kind, const std::string& text) {
        hostsycl::control::record_async_error(q, {.kind = kind, .text = text});
    }
    static Events events() { return host_log(1).events; }
};

TEST_F(ProbeTest, CpuAlwaysSuffices) {
    sycl::queue q = cpu_queue();
    EXPECT_TRUE(is_memory_sufficient(q, std::uint64_t(1) << 62));
    EXPECT_TRUE(is_memory_sufficient(q, ~std::uint64_t(0)));
    EXPECT_FALSE(memory_probe_active);
}

TEST_F(ProbeTest, GpuNeedsTheMarginOnTop) {
    sycl::queue q = gpu_queue({.memory = 260 * device_MiB});
    EXPECT_TRUE(is_memory_sufficient(q, 4 * device_MiB));       // exactly fills the device
    EXPECT_FALSE(is_memory_sufficient(q, 4 * device_MiB + 1));  // would fit alone, not with the margin
    EXPECT_EQ(hostsycl::control::device_memory_in_use(q.get_device()), 0u);
    EXPECT_FALSE(memory_probe_active);
}

TEST_F(ProbeTest, ProbeDropsPendingErrorsSilently) {
    sycl::queue q = gpu_queue({.memory = 100 * device_MiB});
    for (bool fits : {false, true}) {
        SCOPED_TRACE(fits);
        if (fits) q = gpu_queue({.memory = 260 * device_MiB});
        record(q, fault_kind::sycl_error, "allocation failed");
        record(q, fault_kind::std_error, "not even this");
        EXPECT_EQ(is_memory_sufficient(q, device_MiB / 2), fits);
        EXPECT_TRUE(events().empty());
        EXPECT_FALSE(async_error_seen);
        EXPECT_FALSE(memory_probe_active);
        q.throw_asynchronous();  // nothing left pending
        EXPECT_TRUE(events().empty());
    }
}

TEST_F(ProbeTest, HandlerReportsEachSyclErrorInOrder) {
    sycl::queue q = cpu_queue();
    record(q, fault_kind::sycl_error, "first");
    record(q, fault_kind::sycl_error, "second");
    q.throw_asynchronous();
    EXPECT_EQ(events(), (Events{"error Caught asynchronous SYCL exception: first",
                                "error Caught asynchronous SYCL exception: second"}));
    EXPECT_TRUE(async_error_seen);
}

// Every error of a batch, of any kind, is reported once with its kind's text and raises the
// flag; nothing leaves the raise, so no raise (a wait, a queue copy's end) can lose one.
TEST_F(ProbeTest, ErrorsOfEveryKindAreReportedAndNothingLeavesTheRaise) {
    sycl::queue q = cpu_queue();
    record(q, fault_kind::sycl_error, "reported");
    record(q, fault_kind::std_error, "standard");
    record(q, fault_kind::other, "other");
    record(q, fault_kind::sycl_error, "after them");
    EXPECT_NO_THROW(q.throw_asynchronous());
    EXPECT_EQ(events(), (Events{"error Caught asynchronous SYCL exception: reported", "error Error: standard",
                                "error Unknown exception occurred.",
                                "error Caught asynchronous SYCL exception: after them"}));
    EXPECT_TRUE(async_error_seen);
}

TEST_F(ProbeTest, ActiveFlagDropsOneBatchAndFalls) {
    sycl::queue q = cpu_queue();
    memory_probe_active = true;
    record(q, fault_kind::sycl_error, "dropped");
    q.throw_asynchronous();
    EXPECT_FALSE(memory_probe_active);
    record(q, fault_kind::sycl_error, "reported");
    q.throw_asynchronous();
    EXPECT_EQ(events(), (Events{"error Caught asynchronous SYCL exception: reported"}));
}

// Errors pending before a device allocation belong to earlier work (a failed kernel): they are
// reported as usual, whether the allocation then succeeds or fails; the flag ends down.
TEST_F(ProbeTest, DeviceAllocationReportsErrorsPendingBeforeIt) {
    sycl::queue q = gpu_queue({.memory = 64 * device_MiB});
    for (std::uint64_t count : {std::uint64_t(16), std::uint64_t(1) << 40}) {
        SCOPED_TRACE(count);
        host_log(1).clear();
        async_error_seen = false;
        record(q, fault_kind::sycl_error, "earlier kernel");
        if (count == 16) {
            float* p = usm_ptr<float, 1>::allocate_memory(count, q);
            EXPECT_NE(p, nullptr);
            sycl::free(p, q);
        } else {
            try {
                usm_ptr<float, 1>::allocate_memory(count, q);
                ADD_FAILURE() << "no exception";
            } catch (const sycl::exception& e) {
                EXPECT_EQ(e.code(), sycl::make_error_code(sycl::errc::memory_allocation));
                EXPECT_STREQ(e.what(), "Failed to allocate memory on device");
            }
        }
        EXPECT_FALSE(memory_probe_active);
        EXPECT_TRUE(async_error_seen);
        EXPECT_EQ(events(), (Events{"error Caught asynchronous SYCL exception: earlier kernel"}));
    }
    // A count of 0 allocates nothing and leaves pending errors alone.
    host_log(1).clear();
    record(q, fault_kind::sycl_error, "kept");
    EXPECT_EQ((usm_ptr<float, 1>::allocate_memory(0, q)), nullptr);
    EXPECT_TRUE(events().empty());
    q.throw_asynchronous();
    EXPECT_EQ(events(), (Events{"error Caught asynchronous SYCL exception: kept"}));
}

// A device query that fails is no "insufficient" answer: the exception leaves the probe (the
// frame reports it) and the flag stays down.
TEST_F(ProbeTest, FailingDeviceQueryLeavesTheProbe) {
    sycl::queue q = gpu_queue();
    hostsycl::control::set_query_fault(1, {.kind = fault_kind::sycl_error, .text = "type unknown"}, "device_type");
    EXPECT_THROW(is_memory_sufficient(q, device_MiB), sycl::exception);
    EXPECT_FALSE(memory_probe_active);
    EXPECT_TRUE(events().empty());
}

}  // namespace
