// The fixture of the tests that call an export through the deliverable: a queue on the host
// processor for each test, made with the deliverable's CreateSyclQueue, and the recording
// callbacks (host_library.hpp) for the calls.
#pragma once

#include "host_library.hpp"

#include <gtest/gtest.h>

namespace test_host {

// Before each test the simulated devices are the default ones, the record is empty and no
// cancel is pending; afterwards the queue is destroyed, and the OpenMP team size and the
// simulated devices are as they were.
class QueueTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The recording callbacks, for the calls of a test.
    const HostCallbacks callbacks = recording_callbacks();
    // The callbacks the queue is made with, which receive its asynchronous errors: the recording
    // ones unless a fixture's constructor chooses others (null: none).
    const HostCallbacks* queue_callbacks = &callbacks;
    QueueHandle queue = nullptr;
};

}  // namespace test_host
