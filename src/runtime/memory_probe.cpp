#include "runtime/memory_probe.hpp"

#include "runtime/device_callbacks.hpp"

#include <fmt/format.h>

#include <exception>
#include <string>

bool is_memory_sufficient(sycl::queue& queue, std::uint64_t estimate) {
    // A failing device query is an error like any other, not a "no": it leaves to the caller.
    if (queue.get_device().get_info<sycl::info::device::device_type>() == sycl::info::device_type::cpu) return true;

    memory_probe_active = true;
    bool sufficient = false;
    void* block = nullptr;
    try {
        block = sycl::malloc_device(estimate + memory_probe_margin, queue);  // unsigned, wraps like the sum
        queue.throw_asynchronous();
        if (block != nullptr) {
            void* release = block;
            block = nullptr;
            sycl::free(release, queue.get_context());
            sufficient = true;
        }
    } catch (...) {
        // A failed probe is only a "no": whatever the runtime recorded meanwhile is dropped.
        try {
            queue.throw_asynchronous();
        } catch (...) {
        }
        if (block != nullptr) {
            try {
                sycl::free(block, queue.get_context());
            } catch (...) {
            }
        }
        sufficient = false;
    }
    memory_probe_active = false;
    return sufficient;
}

namespace {

// The message of one asynchronous error, by its kind: the texts the export frame's catch
// clauses give the same kinds.
std::string async_error_text() {
    try {
        throw;
    } catch (const sycl::exception& e) {
        return std::string("Caught asynchronous SYCL exception: ") + e.what();
    } catch (const std::exception& e) {
        return fmt::format("Error: {}", e.what());
    } catch (...) {
        return "Unknown exception occurred.";
    }
}

}  // namespace

void async_handler(sycl::exception_list errors) noexcept {
    if (memory_probe_active) {
        memory_probe_active = false;
        return;
    }
    for (const std::exception_ptr& error : errors) {
        // The flag first: an error whose message cannot be made or sent still fails the call.
        async_error_seen = true;
        try {
            try {
                std::rethrow_exception(error);
            } catch (...) {
                report_device_error(async_error_text());
            }
        } catch (...) {
            // No memory for the text, or a host function that threw: the flag stands.
        }
    }
}
