// The host's callbacks record, its sanitised copies and the per-source-file copy.
#pragma once

#include <orvo/common.h>

#include <string>

namespace callbacks_detail {
inline void ignore_progress(double) {}
inline bool never_cancel() { return false; }
inline void ignore_text(const char*) {}
inline void ignore_nothing() {}
inline void ignore_bytes(size_t) {}
inline int return_zero() { return 0; }
}  // namespace callbacks_detail

// The record a fresh copy holds: every slot does nothing (cancel_requested and reserved7 answer 0).
constexpr HostCallbacks default_host_callbacks() noexcept {
    return HostCallbacks{&callbacks_detail::ignore_progress, &callbacks_detail::never_cancel,
                         &callbacks_detail::ignore_text,     &callbacks_detail::ignore_nothing,
                         &callbacks_detail::ignore_text,     &callbacks_detail::ignore_bytes,
                         &callbacks_detail::ignore_bytes,    &callbacks_detail::return_zero};
}

// Copies the host's record. A null record, or a null slot in it, gets the do-nothing
// function of that slot, so a careless host never makes the library jump to address 0.
constexpr HostCallbacks copy_host_callbacks(const HostCallbacks* host) noexcept {
    HostCallbacks copy = default_host_callbacks();
    if (host == nullptr) return copy;
    if (host->progress) copy.progress = host->progress;
    if (host->cancel_requested) copy.cancel_requested = host->cancel_requested;
    if (host->info) copy.info = host->info;
    if (host->reserved3) copy.reserved3 = host->reserved3;
    if (host->error) copy.error = host->error;
    if (host->memory_reserved) copy.memory_reserved = host->memory_reserved;
    if (host->memory_released) copy.memory_released = host->memory_released;
    if (host->reserved7) copy.reserved7 = host->reserved7;
    return copy;
}

static_assert(sizeof(HostCallbacks) == 64, "the host sees a 64-byte record");

// Sends an error text through the error slot of a callbacks copy.
inline void report_error_to(const HostCallbacks& copy, const std::string& message) {
    copy.error(message.c_str());
}
