// The frame every operation export runs around its work: grid-size and memory checks, the
// host-memory announcements, the callbacks copy, the four catch clauses and the status.
#pragma once

#include "runtime/deliverable.hpp"
#include "runtime/float_environment.hpp"
#include "runtime/host_callbacks.hpp"
#include "runtime/memory_probe.hpp"
#include "runtime/pinned_memory_pool.hpp"
#include "runtime/queue_handle.hpp"

#include <orvo/common.h>

#include <sycl/sycl.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>

// An operation's device-memory estimate in bytes, or the status that refuses the call before
// anything is announced: 3 for a grid size of zero or less, 2 for a product that overflows.
struct Estimate {
    std::int64_t bytes = 0;
    ExportStatus refusal = ORVO_STATUS_OK;

    Estimate() = default;
    // An estimate the operation computed from its own counts.
    Estimate(std::int64_t bytes_) : bytes(bytes_) {}
    static Estimate refused(ExportStatus status) {
        Estimate e;
        e.refusal = status;
        return e;
    }
    bool ok() const noexcept { return refusal == ORVO_STATUS_OK; }
    // This estimate and `extra` bytes more (a stage's memory beyond the per-cell grids); a sum
    // that leaves 63 bits is refused with 2. A refused estimate stays as it is.
    Estimate plus(std::uint64_t extra) const noexcept {
        if (!ok()) return *this;
        std::int64_t sum = 0;
        if (extra > static_cast<std::uint64_t>(INT64_MAX) ||
            __builtin_add_overflow(bytes, static_cast<std::int64_t>(extra), &sum))
            return refused(ORVO_STATUS_INSUFFICIENT_MEMORY);
        return Estimate(sum);
    }
};

// a × b in signed 64 bits; empty when the product does not fit.
std::optional<std::int64_t> checked_product(std::int64_t a, std::int64_t b) noexcept;

// bytes_per_cell × width × height ÷ divisor (unsigned division; 1 for none). Refused with 3
// when width or height is zero or less, with 2 when the product leaves 64 bits.
Estimate grid_estimate(int width, int height, std::uint64_t bytes_per_cell, std::uint64_t divisor = 1) noexcept;

// Host-memory budget: 64 MiB on a discrete GPU; elsewhere the estimate when larger, else 64 MiB.
inline constexpr std::int64_t host_memory_floor = 0x4000000;  // 64 MiB
std::int64_t host_memory_budget(sycl::queue& queue, std::int64_t estimate);

// Computes the budget, stores the caller's record (null record or slot: do nothing) in the
// source file's copy and announces the budget through the caller's memory_reserved.
void reserve_host_memory(std::int64_t& budget, std::int64_t estimate, sycl::queue& queue, const HostCallbacks* caller,
                         HostCallbacks& file_copy);

// Variation points of the frame; the defaults give the full frame.
struct FrameOptions {
    // false: no budget, no callbacks copy, no memory_reserved / memory_released (reduced frame).
    bool announce_memory = true;
    // false: the device's memory is not probed (the estimate still refuses bad sizes).
    bool probe_memory = true;
    // Probe the device on a copy of the queue instead of the queue itself.
    bool probe_on_queue_copy = false;
    // Runs at the frame's entry, before the estimate is looked at or the probe runs.
    std::function<void()> at_entry;
    // Runs after the final wait and raise and before the pinned pools are released; an
    // exception from it is caught like one from the body.
    std::function<void()> after_raise;

    // The reduced frame: probe on a queue copy, no budget, no announcements, no callbacks copy.
    static FrameOptions reduced() {
        FrameOptions options;
        options.announce_memory = false;
        options.probe_on_queue_copy = true;
        return options;
    }

    // The bare frame: no probe, no budget, no announcements, no callbacks copy; the catch
    // clauses, the final wait and raise and the status stay. Messages go through whatever
    // record `at_entry` stores in the file's copy.
    static FrameOptions unprobed() {
        FrameOptions options;
        options.announce_memory = false;
        options.probe_memory = false;
        return options;
    }
};

namespace frame_detail {
// Turns the exception being handled into its message through `file_copy`'s error slot and
// its status (2 for a SYCL memory-allocation error, 3 for anything else). Device texts that
// cannot be queried become a placeholder. Never throws.
ExportStatus report_caught_exception(sycl::queue& queue, const HostCallbacks& file_copy) noexcept;
// The memory probe; a failing device query throws like the body would.
bool probe(sycl::queue& queue, std::int64_t estimate, bool on_copy);
void announce_release(const HostCallbacks& file_copy, std::int64_t budget) noexcept;

// The frame's end of the work: wait for the queue, then raise its pending asynchronous errors
// through its handler; one wait-and-throw call of the queue in Orvo.oneAPI.
inline void wait_and_raise(sycl::queue& queue) {
    if constexpr (deliverable::oneapi) {
        queue.wait_and_throw();
    } else {
        queue.wait();
        queue.throw_asynchronous();
    }
}
}  // namespace frame_detail

// Runs `body` — which builds, runs and destroys the operation's object — inside the frame.
// An export reads, for example:
//
//     return run_guarded(queue, grid_estimate(p->width, p->height, 68), callbacks, file_callbacks, [&] {
//         thermal::Thermal simulation(queue_from_handle(queue), ..., p, callbacks);
//         simulation.run();
//         return simulation.cancelled;
//     });
//
// Variants: the sun-light integral passes FrameOptions::reduced();
// the dune export its timing report as after_raise; the erosion export its entry message as
// at_entry. The mesh exports need nothing extra: steps 4 to 6 are reserve_host_memory here too.
// A body returning bool is of the cancelling style (true: the host cancelled, status 1); a
// body returning nothing of the plain style. `file_copy` is the calling source file's
// file_callbacks. A null queue is refused with 3 before anything else happens.
template <class Body>
ExportStatus run_guarded(QueueHandle handle, const Estimate& estimate, const HostCallbacks* caller,
                         HostCallbacks& file_copy, Body&& body, const FrameOptions& options = {}) {
    if (handle == nullptr) return ORVO_STATUS_FAILURE;
    const StandardFloatEnvironment standard_arithmetic;
    sycl::queue& queue = *queue_from_handle(handle);

    ExportStatus status = ORVO_STATUS_OK;
    std::int64_t budget = 0;
    bool announced = false;
    try {
        if (options.at_entry) options.at_entry();
        if (!estimate.ok()) return estimate.refusal;
        if (options.probe_memory && !frame_detail::probe(queue, estimate.bytes, options.probe_on_queue_copy)) {
            return ORVO_STATUS_INSUFFICIENT_MEMORY;
        }
        if (options.announce_memory) {
            reserve_host_memory(budget, estimate.bytes, queue, caller, file_copy);
            announced = true;
        }
        async_error_seen = false;

        bool cancelled = false;
        if constexpr (std::is_same_v<std::invoke_result_t<Body&>, void>) {
            body();
        } else {
            cancelled = static_cast<bool>(body());
        }
        frame_detail::wait_and_raise(queue);
        if (options.after_raise) options.after_raise();
        release_pinned_memory_pools(queue);
        status = async_error_seen ? ORVO_STATUS_FAILURE : (cancelled ? ORVO_STATUS_CANCELLED : ORVO_STATUS_OK);
    } catch (...) {
        // A failure before the caller's record was stored (the probe's device query, the
        // budget) is reported to that caller rather than to whichever record the copy holds.
        const bool stored = announced || !options.announce_memory;
        status = frame_detail::report_caught_exception(queue, stored ? file_copy : copy_host_callbacks(caller));
    }
    if (announced) frame_detail::announce_release(file_copy, budget);
    return status;
}
