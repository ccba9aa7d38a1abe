// The head every simulation object begins with: the host's callbacks, progress reporting
// with cancellation and the export's queue.
#pragma once

#include <orvo/common.h>

#include <sycl/sycl.hpp>

#include <chrono>

class SimulationBase;

// Work done against work announced, reported to the host every further 5 % of the total.
class ProgressTracker {
public:
    // Grows the announced work; the next report is due at 5 % of the new total (which may
    // already lie behind the work done, so the next add reports at once).
    void add_total(double n) noexcept;

    // Records finished work. At a due report: drains the queue and raises its asynchronous
    // errors, reports 100 × done ÷ total (100 while nothing was announced) and asks the host
    // whether to stop. Between reports, asks the host alone (no report) once question_interval
    // has passed since its last question (see poll). True when the host asked to stop: the
    // caller leaves its loop.
    bool add(double n);

    // Between reports: once question_interval has passed since the host was last asked, drains
    // the queue and asks cancel_requested alone; otherwise does nothing. True when the host asked
    // to stop. Called between kernels, so that however far apart the reports lie, a host that
    // wants to stop is heard within about the interval plus one kernel.
    bool poll();
    static constexpr std::chrono::milliseconds question_interval{250};

    double done = 0.0;
    double total = 0.0;
    double step = 0.05;
    double next = 0.0;
    void (*report)(double percent) = nullptr;
    std::chrono::steady_clock::time_point last_question = std::chrono::steady_clock::now();

private:
    friend class SimulationBase;
    explicit ProgressTracker(SimulationBase& owner) noexcept : owner_(&owner) {}
    SimulationBase* owner_;
};

class SimulationBase {
public:
    // Copies the caller's record (a null record or slot does nothing), refers to the export's
    // queue, reports progress 0 and stores the record in the source file's copy `file_copy`.
    SimulationBase(QueueHandle queue, const HostCallbacks* caller, HostCallbacks& file_copy);

    // Releases the pinned pools of the export's queue. Never throws.
    ~SimulationBase();

    // The tracker refers back to its head, so the head stays where it was built.
    SimulationBase(const SimulationBase&) = delete;
    SimulationBase& operator=(const SimulationBase&) = delete;

    HostCallbacks callbacks;
    ProgressTracker progress;
    // The export's queue itself, not a copy: no queue handle ends (and raises what is pending)
    // before the export frame's own raise.
    sycl::queue& queue_copy;
    QueueHandle queue_ptr = nullptr;
    bool cancelled = false;
};
