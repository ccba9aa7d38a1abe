/*
 * Runs an export twice with an injected kernel fault and checks the status and the recorded errors
 * of each run. call_with_faulty_kernel clears the record, arms a fault for the next kernel, makes
 * the call and then disarms the fault. recorded_errors keeps only the "error " lines of the
 * record. The queue is made with the recording callbacks, so asynchronous errors reach the same
 * record.
 */
#include "kernel_faults.hpp"

#include "host_library.hpp"

#include <hostsycl/control.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_host {
namespace {

namespace control = hostsycl::control;

std::vector<std::string> recorded_errors() {
    std::vector<std::string> errors;
    for (const std::string& event : recorded())
        if (event.rfind("error ", 0) == 0) errors.push_back(event);
    return errors;
}

// The first kernel from now on fails as `kind` says, for one call.
ExportStatus call_with_faulty_kernel(const ExportCall& call, QueueHandle queue, const HostCallbacks& callbacks,
                                     control::kernel_fault_kind kind) {
    recorded().clear();
    control::fail_next_kernels(1, kind, {control::fault_kind::sycl_error, "injected kernel fault"});
    const ExportStatus status = call(queue, &callbacks);
    // Disarms the fault even when the call ran no kernel, so an unused fault cannot fall on a
    // later kernel.
    control::fail_next_kernels(0, control::kernel_fault_kind::none);
    return status;
}

}  // namespace

void expect_kernel_faults_handled(const ExportCall& call) {
    const auto create_queue = library_export<decltype(&::CreateSyclQueue)>("CreateSyclQueue");
    const auto destroy_queue = library_export<decltype(&::DestroySyclQueue)>("DestroySyclQueue");
    const HostCallbacks callbacks = recording_callbacks();
    QueueHandle queue = create_queue("cpu", &callbacks);
    ASSERT_NE(queue, nullptr);

    {
        SCOPED_TRACE("a kernel that throws");
        EXPECT_EQ(call_with_faulty_kernel(call, queue, callbacks, control::kernel_fault_kind::throw_error),
                  ORVO_STATUS_FAILURE);
        EXPECT_EQ(recorded_errors(),
                  std::vector<std::string>{"error Caught asynchronous SYCL exception: injected kernel fault"});
    }
    {
        SCOPED_TRACE("a kernel that computes nothing");
        EXPECT_EQ(call_with_faulty_kernel(call, queue, callbacks, control::kernel_fault_kind::skip), ORVO_STATUS_OK);
        EXPECT_EQ(recorded_errors(), std::vector<std::string>{});
    }
    destroy_queue(queue);
    // Cleared so that this check's callbacks do not show up in the calling test's record.
    recorded().clear();
}

}  // namespace test_host
