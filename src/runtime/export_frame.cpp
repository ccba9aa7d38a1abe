/*
 * Holds the out-of-line parts of run_guarded's frame: overflow-checked size estimates, the
 * host-memory budget and its announcement, the memory probe, and the turning of a caught exception
 * into a status and an error message. reserve_host_memory stores the caller's callbacks in the
 * file copy before announcing, so announce_release and any error report later reach the same
 * record. Device texts in messages are queried only when needed and fall back to a placeholder.
 */
#include "runtime/export_frame.hpp"

#include "runtime/device_texts.hpp"

// Only the sanitised copy of the host's record and report_error_to are needed here; the
// frame reports through the file copy its caller hands in.
#include "runtime/host_callbacks.hpp"

#include <fmt/format.h>

#include <exception>
#include <string>

std::optional<std::int64_t> checked_product(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
    return product;
}

Estimate grid_estimate(int width, int height, std::uint64_t bytes_per_cell, std::uint64_t divisor) noexcept {
    if (width <= 0 || height <= 0) return Estimate::refused(ORVO_STATUS_FAILURE);
    std::uint64_t product = 0;
    // Width times height, then times bytes per cell, all in unsigned 64 bits: 1000 × 1000 × 68
    // gives 68,000,000.
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), &product) ||
        __builtin_mul_overflow(product, bytes_per_cell, &product)) {
        return Estimate::refused(ORVO_STATUS_INSUFFICIENT_MEMORY);
    }
    if (divisor > 1) product /= divisor;
    // A product that fits 64 unsigned bits but not the signed estimate is refused like an
    // overflow.
    if (product > static_cast<std::uint64_t>(INT64_MAX)) return Estimate::refused(ORVO_STATUS_INSUFFICIENT_MEMORY);
    return Estimate(static_cast<std::int64_t>(product));
}

std::int64_t host_memory_budget(sycl::queue& queue, std::int64_t estimate) {
    if (is_discrete_gpu(queue.get_device())) return host_memory_floor;
    // An estimate of 100 MiB gives 100 MiB; one of 10 MiB gives the 64 MiB floor.
    return estimate > host_memory_floor ? estimate : host_memory_floor;
}

void reserve_host_memory(std::int64_t& budget, std::int64_t estimate, sycl::queue& queue, const HostCallbacks* caller,
                         HostCallbacks& file_copy) {
    budget = host_memory_budget(queue, estimate);
    const HostCallbacks callers = copy_host_callbacks(caller);
    // The copy is written before memory_reserved runs, so a later error or release goes through
    // the record that got the announcement.
    file_copy = callers;
    callers.memory_reserved(static_cast<size_t>(budget));
}

namespace frame_detail {

bool probe(sycl::queue& queue, std::int64_t estimate, bool on_copy) {
    const auto bytes = static_cast<std::uint64_t>(estimate);
    if (!on_copy) return is_memory_sufficient(queue, bytes);
    sycl::queue copy = queue;
    return is_memory_sufficient(copy, bytes);
}

void announce_release(const HostCallbacks& file_copy, std::int64_t budget) noexcept {
    file_copy.memory_released(static_cast<size_t>(budget));
}

namespace {

// The device texts of a message. A device whose queries fail still gets its message, with a
// placeholder in place of the text that could not be had.
constexpr const char* unknown_device_text = "Unknown";

std::string device_text(const sycl::queue& queue) noexcept {
    try {
        return device_name(queue);
    } catch (...) {
        return unknown_device_text;
    }
}

std::string backend_text_of(const sycl::queue& queue) noexcept {
    try {
        return backend_name(queue.get_device());
    } catch (...) {
        return unknown_device_text;
    }
}

}  // namespace

// Must run inside a catch handler: the bare throw rethrows the exception being handled.
ExportStatus report_caught_exception(sycl::queue& queue, const HostCallbacks& file_copy) noexcept {
    ExportStatus status = ORVO_STATUS_FAILURE;
    try {
        try {
            throw;
        } catch (const sycl::exception& e) {
            const bool allocation = e.code() == sycl::make_error_code(sycl::errc::memory_allocation);
            // The status is set before any text is built, so it stands if the message fails.
            status = allocation ? ORVO_STATUS_INSUFFICIENT_MEMORY : ORVO_STATUS_FAILURE;
            // Device texts are queried only for SYCL errors.
            const std::string device = device_text(queue);
            const std::string backend = backend_text_of(queue);
            report_error_to(file_copy,
                            allocation ? fmt::format("Memory allocation error on device {} ({}): {}", device, backend, e.what())
                                       : fmt::format("Runtime error on device {} ({}): {}", device, backend, e.what()));
        } catch (const std::exception& e) {
            status = ORVO_STATUS_FAILURE;
            report_error_to(file_copy, fmt::format("Error: {}", e.what()));
        } catch (...) {
            status = ORVO_STATUS_FAILURE;
            report_error_to(file_copy, "Unknown exception occurred.");
        }
    } catch (...) {
        // The message could not be made or sent (no memory for its text); the status stands.
    }
    return status;
}

}  // namespace frame_detail
