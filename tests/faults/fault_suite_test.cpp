// The fault suite: every export, through the real library loaded with dlopen, under every fault
// the runtime can inject, on the host processor and on a simulated graphics device.
//
// To add an export: add ONE file rows/<export>.cpp holding one `fault_suite::Row` (see
// export_row.hpp and the files beside it): its arrays with their access, its cancelling style
// and its smallest valid call. The build picks the file up; every test below then runs it.
//
// For every row the suite checks, on both devices where the fault exists there: kernel faults
// of each kind (SYCL error, standard exception, other) at the first and at a later kernel (3,
// one message of the kind's text), and kernels that compute nothing (0, no crash); a failing
// device allocation inside the operation (2); a device too small for the estimate (2, nothing
// called or written); a device query that throws (3, one message, nothing written; an export that
// asks the device nothing runs on, 0 and no message); the host cancelling at the first and at a
// later report, and on the largest work it accepts (with `largest_call`); read-only inputs in
// PROT_READ memory. Every call must leave the memory around its arrays
// alone and, when it announced its budget, release that budget last.
#include "export_row.hpp"
#include "guarded_arrays.hpp"
#include "host_library.hpp"

#include <hostsycl/control.hpp>

#include <gtest/gtest.h>

#include <sycl/sycl.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace fault_suite {

std::vector<ExportRow>& rows() {
    static std::vector<ExportRow> all;
    return all;
}

namespace {

namespace control = hostsycl::control;
using test_host::recorded;

enum class Device { host_processor, graphics };

const char* device_text(Device d) { return d == Device::host_processor ? "HostProcessor" : "Graphics"; }

std::vector<std::string> events_starting(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& e : recorded())
        if (e.rfind(prefix, 0) == 0) found.push_back(e);
    return found;
}

// The DeviceSpec text of the listed discrete graphics device, for CreateSyclQueue.
std::string graphics_spec() {
    const OrvoLibrary& lib = test_host::library();
    DeviceInfo* records = nullptr;
    std::uint32_t count = 0;
    lib.get_devices(&records, &count);
    std::string spec;
    for (std::uint32_t i = 0; i < count; ++i)
        if (records[i].type == DEVICE_TYPE_DISCRETE_GPU)
            spec = std::string("GpuDiscrete/") + records[i].backend + "/" + records[i].vendor + "/" + records[i].name +
                   "/" + records[i].vendor_id;
    lib.free_devices(records);
    return spec;
}

class FaultSuite : public ::testing::TestWithParam<std::tuple<std::size_t, Device>> {
protected:
    void SetUp() override {
        control::reset();
        gpu_config = control::cuda_gpu_config();
        control::set_devices({control::host_device_config(), gpu_config});
        open_queue();
    }
    void TearDown() override {
        close_queue();
        control::reset();
        test_host::cancel_at_call(0);
        recorded().clear();
    }

    const ExportRow& row() const { return rows().at(std::get<0>(GetParam())); }
    Device device() const { return std::get<1>(GetParam()); }
    bool on_graphics() const { return device() == Device::graphics; }
    // Index of the queue's device in the runtime's list.
    std::size_t device_index() const { return on_graphics() ? 1 : 0; }

    void open_queue() {
        const HostCallbacks callbacks = test_host::recording_callbacks();
        const std::string spec = on_graphics() ? graphics_spec() : "cpu";
        queue = test_host::library().create_queue(spec.c_str(), &callbacks);
        ASSERT_NE(queue, nullptr) << spec;
        recorded().clear();
    }
    void close_queue() {
        if (queue != nullptr && !small_queue) test_host::library().destroy_queue(queue);
        queue = nullptr;
    }
    // A queue on a graphics device of `bytes` of memory, which the library would not list (it
    // asks for 1 GiB), made by the runtime directly: what a host holds when its device is too
    // small for a call.
    void use_small_graphics_device(std::uint64_t bytes) {
        close_queue();
        gpu_config.global_mem_size = bytes;
        control::set_devices({control::host_device_config(), gpu_config});
        small_queue.emplace(sycl::device::get_devices(sycl::info::device_type::gpu).at(0),
                            sycl::property::queue::in_order{});
        queue = &*small_queue;
    }

    ExportStatus call(GuardedArrays& arrays) {
        recorded().clear();
        const HostCallbacks callbacks = test_host::recording_callbacks();
        return row().call(queue, arrays.pointers(), &callbacks);
    }

    // What every call must leave behind: the memory around the arrays as it was, and, for a
    // call that announced its budget, that budget released as the last event.
    void expect_clean_end(const GuardedArrays& arrays) const {
        EXPECT_TRUE(arrays.guards_intact()) << "memory outside the arrays was written";
        const std::vector<std::string> reserved = events_starting("reserved ");
        const std::vector<std::string> released = events_starting("released ");
        if (!row().announces_memory || reserved.empty()) {
            EXPECT_TRUE(released.empty());
            return;
        }
        ASSERT_EQ(reserved.size(), 1u);
        ASSERT_EQ(released.size(), 1u);
        EXPECT_EQ(released[0].substr(9), reserved[0].substr(9)) << "the budget announced is the one released";
        EXPECT_EQ(recorded().back(), released[0]) << "memory_released comes last";
    }

    // A call refused before anything ran: only the row's entry events and `message` (if any)
    // were sent, and no array changed.
    void expect_refused(const GuardedArrays& arrays, const std::vector<std::string>& messages) const {
        std::vector<std::string> expected = row().entry_events;
        for (const std::string& m : messages) expected.push_back("error " + m);
        EXPECT_EQ(recorded(), expected);
        for (std::size_t a = 0; a < arrays.size(); ++a)
            EXPECT_TRUE(arrays.unchanged(a)) << row().arrays[a].name << " changed by a refused call";
        EXPECT_TRUE(arrays.guards_intact());
    }

    QueueHandle queue = nullptr;
    std::optional<sycl::queue> small_queue;
    control::device_config gpu_config;
};

struct FaultKind {
    const char* what;
    control::fault_kind kind;
    std::string message;  // the one error message the host receives for a failing kernel
};

const std::vector<FaultKind>& kernel_fault_kinds() {
    static const std::vector<FaultKind> kinds{
        {"SYCL error", control::fault_kind::sycl_error, "Caught asynchronous SYCL exception: injected fault"},
        {"standard exception", control::fault_kind::std_error, "Error: injected fault"},
        {"other exception", control::fault_kind::other, "Unknown exception occurred."},
    };
    return kinds;
}

TEST_P(FaultSuite, FailingKernelsOfEveryKindGiveThreeAndOneMessage) {
    for (const FaultKind& kind : kernel_fault_kinds())
        for (const std::size_t after : {std::size_t{0}, row().later_kernel}) {
            SCOPED_TRACE(std::string(kind.what) + (after == 0 ? " at the first kernel" : " at a later kernel"));
            GuardedArrays arrays(row().arrays, row().width, row().height);
            control::fail_next_kernels(1, control::kernel_fault_kind::throw_error, {kind.kind, "injected fault"}, after);
            const ExportStatus status = call(arrays);
            control::fail_next_kernels(0, control::kernel_fault_kind::none);
            EXPECT_EQ(status, ORVO_STATUS_FAILURE);
            EXPECT_EQ(events_starting("error "), std::vector<std::string>{"error " + kind.message})
                << ::testing::PrintToString(recorded());
            expect_clean_end(arrays);
        }
}

// A kernel that computes nothing leaves nothing to detect: no error, and no crash whatever the
// following kernels then read.
TEST_P(FaultSuite, KernelsThatComputeNothingAreNoErrorAndNoCrash) {
    for (const std::size_t after : {std::size_t{0}, row().later_kernel}) {
        SCOPED_TRACE(after == 0 ? "the first kernel" : "a later kernel");
        GuardedArrays arrays(row().arrays, row().width, row().height);
        control::fail_next_kernels(1, control::kernel_fault_kind::skip, {}, after);
        const ExportStatus status = call(arrays);
        control::fail_next_kernels(0, control::kernel_fault_kind::none);
        EXPECT_EQ(status, ORVO_STATUS_OK);
        EXPECT_TRUE(events_starting("error ").empty());
        expect_clean_end(arrays);
    }
}

TEST_P(FaultSuite, ThrowingDeviceQueryRefusesTheCallWithOneMessage) {
    struct Case {
        control::fault_kind kind;
        std::string message;
    };
    // The backend is no query that can fail; the device's name is.
    const std::string backend = on_graphics() ? "CUDA" : "Native";
    const Case cases[] = {
        {control::fault_kind::sycl_error, "Runtime error on device Unknown (" + backend + "): injected query fault"},
        {control::fault_kind::std_error, "Error: injected query fault"},
        {control::fault_kind::other, "Unknown exception occurred."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        GuardedArrays arrays(row().arrays, row().width, row().height);
        control::set_query_fault(device_index(), {c.kind, "injected query fault"});
        const ExportStatus status = call(arrays);
        control::set_query_fault(device_index(), {});
        if (!row().queries_device) {
            // Nothing it does needs the failing query: the call completes.
            EXPECT_EQ(status, ORVO_STATUS_OK);
            EXPECT_TRUE(events_starting("error ").empty());
            expect_clean_end(arrays);
            continue;
        }
        EXPECT_EQ(status, ORVO_STATUS_FAILURE);
        expect_refused(arrays, {c.message});
    }
}

TEST_P(FaultSuite, HostCancellingAtTheFirstOrALaterReportStopsThere) {
    for (const int yes_at : {1, 3}) {
        SCOPED_TRACE("the host says yes at question " + std::to_string(yes_at));
        GuardedArrays arrays(row().arrays, row().width, row().height);
        test_host::cancel_at_call(yes_at);
        const ExportStatus status = call(arrays);
        test_host::cancel_at_call(0);
        const std::size_t questions = events_starting("cancel?").size();
        switch (row().cancelling) {
            case Cancelling::never_asks:
                EXPECT_EQ(status, ORVO_STATUS_OK);
                EXPECT_EQ(questions, 0u);
                break;
            case Cancelling::stops:
            case Cancelling::stops_with_ok:
                EXPECT_EQ(status, row().cancelling == Cancelling::stops ? ORVO_STATUS_CANCELLED : ORVO_STATUS_OK);
                EXPECT_EQ(questions, static_cast<std::size_t>(yes_at)) << "no question after the host's yes";
                break;
        }
        EXPECT_TRUE(events_starting("error ").empty());
        expect_clean_end(arrays);
    }
}

// The largest work a cancellable export accepts: a host that asks to stop from its first
// question on gets the call back (not after hours: the test would time out).
TEST_P(FaultSuite, TheLargestAcceptedWorkStopsWhenTheHostAsks) {
    if (!row().largest_call) return;  // never asks the host
    GuardedArrays arrays(row().arrays, row().width, row().height);
    test_host::cancel_at_call(1);
    recorded().clear();
    const HostCallbacks callbacks = test_host::recording_callbacks();
    const ExportStatus status = row().largest_call(queue, arrays.pointers(), &callbacks);
    test_host::cancel_at_call(0);
    EXPECT_EQ(status, row().cancelling == Cancelling::stops ? ORVO_STATUS_CANCELLED : ORVO_STATUS_OK);
    EXPECT_EQ(events_starting("cancel?").size(), 1u);
    expect_clean_end(arrays);
}

TEST_P(FaultSuite, ReadOnlyInputsInReadOnlyMemoryStayUnwritten) {
    GuardedArrays arrays(row().arrays, row().width, row().height);
    arrays.protect_read_only_inputs();
    EXPECT_EQ(call(arrays), ORVO_STATUS_OK);
    EXPECT_TRUE(events_starting("error ").empty());
    for (std::size_t a = 0; a < arrays.size(); ++a) {
        if (row().arrays[a].access == Access::read_only) {
            EXPECT_TRUE(arrays.unchanged(a)) << row().arrays[a].name;
        }
    }
    expect_clean_end(arrays);
}

// Memory faults exist only where the device keeps memory of its own: the host processor's
// arrays are host memory, and it is never probed.
class MemoryFaults : public FaultSuite {};

TEST_P(MemoryFaults, FailingDeviceAllocationInsideTheOperationGivesTwo) {
    GuardedArrays arrays(row().arrays, row().width, row().height);
    control::fail_device_allocation(2);  // the first is the memory probe's
    const ExportStatus status = call(arrays);
    control::fail_device_allocation(0);
    EXPECT_EQ(status, ORVO_STATUS_INSUFFICIENT_MEMORY);
    const std::vector<std::string> errors = events_starting("error ");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("error Memory allocation error on device NVIDIA GeForce RTX 3080 (CUDA): ", 0), 0u)
        << errors[0];
    if (row().announces_memory) {
        EXPECT_FALSE(events_starting("reserved ").empty()) << "the allocation failed inside the operation";
    }
    expect_clean_end(arrays);
}

TEST_P(MemoryFaults, DeviceTooSmallForTheEstimateGivesTwoBeforeAnything) {
    use_small_graphics_device(std::uint64_t{64} << 20);  // below the probe's margin alone
    GuardedArrays arrays(row().arrays, row().width, row().height);
    if (!row().probes_memory) {
        // Without the probe the call runs in what the device holds, as the row's small grids fit.
        EXPECT_EQ(call(arrays), ORVO_STATUS_OK);
        EXPECT_TRUE(events_starting("error ").empty());
        expect_clean_end(arrays);
        return;
    }
    EXPECT_EQ(call(arrays), ORVO_STATUS_INSUFFICIENT_MEMORY);
    expect_refused(arrays, {});
}

std::string row_name(const ::testing::TestParamInfo<FaultSuite::ParamType>& info) {
    return rows().at(std::get<0>(info.param)).name + "_" + device_text(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryExport, FaultSuite,
                         ::testing::Combine(::testing::Range<std::size_t>(0, rows().size()),
                                            ::testing::Values(Device::host_processor, Device::graphics)),
                         row_name);
INSTANTIATE_TEST_SUITE_P(EveryExport, MemoryFaults,
                         ::testing::Combine(::testing::Range<std::size_t>(0, rows().size()),
                                            ::testing::Values(Device::graphics)),
                         row_name);

}  // namespace
}  // namespace fault_suite
