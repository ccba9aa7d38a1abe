#include "runtime/memory_probe.hpp"

#include "runtime/device_callbacks.hpp"

#include <exception>
#include <string>

bool async_error_seen = false;
bool memory_probe_active = false;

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

void async_handler(sycl::exception_list errors) {
    if (memory_probe_active) {
        memory_probe_active = false;
        return;
    }
    for (const std::exception_ptr& error : errors) {
        try {
            std::rethrow_exception(error);
        } catch (const sycl::exception& e) {
            report_device_error(std::string("Caught asynchronous SYCL exception: ") + e.what());
            async_error_seen = true;
        }
    }
}
