// What every operation export must do with a kernel that fails, checked through the real
// library: a kernel that throws gives status 3 and one "Caught asynchronous SYCL exception: ..."
// message; a kernel that computes nothing is no error (there is nothing to detect) and no crash.
#pragma once

#include <orvo.h>

#include <functional>

namespace test_host {

// One call of an export on the given queue with the given callbacks; the call makes its own
// grids and parameters each time.
using ExportCall = std::function<ExportStatus(QueueHandle queue, const HostCallbacks* callbacks)>;

// Runs `call` on a host-processor queue from CreateSyclQueue (with the recording callbacks, so
// that asynchronous errors are recorded too), once with the first kernel throwing and once with
// it skipped, and checks the statuses and error messages of both runs.
void expect_kernel_faults_handled(const ExportCall& call);

}  // namespace test_host
