/*
 * SetUp clears the record after creating the queue, so any callbacks from queue creation never
 * appear in a test's record.
 */
#include "queue_test.hpp"

#include <hostsycl/control.hpp>

#include <omp.h>

namespace test_host {

void QueueTest::SetUp() {
    hostsycl::control::reset();
    queue = library().create_queue("cpu", queue_callbacks);
    ASSERT_NE(queue, nullptr);
    recorded().clear();
    cancel_at_call(0);
}

void QueueTest::TearDown() {
    if (queue != nullptr) library().destroy_queue(queue);
    omp_set_num_threads(omp_get_num_procs());
    hostsycl::control::reset();
}

}  // namespace test_host
