/*
 * Keeps this file's copy of the host callbacks, starting from the defaults. Info texts go through
 * its info slot, and errors go to report_error.
 */
#include "runtime/device_callbacks.hpp"

#include "runtime/file_callbacks.hpp"

namespace {
HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy
}  // namespace

HostCallbacks& device_file_callbacks() noexcept { return file_callbacks; }

void report_device_error(const std::string& message) { report_error(message); }

void report_device_info(const std::string& message) { file_callbacks.info(message.c_str()); }
