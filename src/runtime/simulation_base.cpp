/*
 * Builds the head shared by simulation objects and drives its progress. The constructor copies the
 * host callbacks and reports 0; add and poll drain the export's queue with wait_and_throw before
 * asking the host whether to stop, so pending asynchronous errors leave as exceptions in the
 * caller's loop, and a stop request sets the head's cancelled flag.
 */
#include "runtime/simulation_base.hpp"

#include "runtime/pinned_memory_pool.hpp"
#include "runtime/queue_handle.hpp"

// Only the sanitised copy of the host's record is needed here, not a file copy of our own.
#include "runtime/host_callbacks.hpp"

SimulationBase::SimulationBase(QueueHandle queue, const HostCallbacks* caller, HostCallbacks& file_copy)
    : callbacks(copy_host_callbacks(caller)), progress(*this), queue_copy(*queue_from_handle(queue)) {
    progress.report = callbacks.progress;
    progress.report(0.0);
    queue_ptr = queue;
    cancelled = false;
    file_copy = callbacks;
}

SimulationBase::~SimulationBase() {
    if (queue_ptr != nullptr) release_pinned_memory_pools(*queue_from_handle(queue_ptr));
}

void ProgressTracker::add_total(double n) noexcept {
    total += n;
    // The due point is computed from scratch: a total of 200 with step 0.05 puts the next report
    // at 10.
    next = total * step;
}

bool ProgressTracker::add(double n) {
    done += n;
    if (done < next) return poll();
    next += total * step;

    SimulationBase& base = *owner_;
    base.queue_copy.wait_and_throw();
    report(total > 0.0 ? 100.0 * done / total : 100.0);
    last_question = std::chrono::steady_clock::now();
    if (base.callbacks.cancel_requested()) {
        base.cancelled = true;
        return true;
    }
    return false;
}

bool ProgressTracker::poll() {
    if (std::chrono::steady_clock::now() - last_question < question_interval) return false;
    SimulationBase& base = *owner_;
    base.queue_copy.wait_and_throw();
    last_question = std::chrono::steady_clock::now();
    if (base.callbacks.cancel_requested()) {
        base.cancelled = true;
        return true;
    }
    return false;
}
