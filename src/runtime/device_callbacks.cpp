#include "runtime/device_callbacks.hpp"

#include "runtime/host_callbacks.hpp"

#include <mutex>

namespace {
std::mutex copy_mutex;
HostCallbacks device_copy = default_host_callbacks();
}  // namespace

void store_device_callbacks(const HostCallbacks& callbacks) noexcept {
    std::lock_guard<std::mutex> lock(copy_mutex);
    device_copy = callbacks;
}

HostCallbacks device_callbacks() noexcept {
    std::lock_guard<std::mutex> lock(copy_mutex);
    return device_copy;
}

// The host is called outside the lock: its function may call back into the library.
void report_device_error(const std::string& message) { report_error_to(device_callbacks(), message); }

void report_device_info(const std::string& message) { device_callbacks().info(message.c_str()); }
