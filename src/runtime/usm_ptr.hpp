// Device arrays in unified shared memory: a shared handle that uploads from and copies back
// to a host array, and a scoped host view of a one-dimensional device array.
#pragma once

#include "runtime/memory_probe.hpp"
#include "runtime/pinned_memory_pool.hpp"

#include <sycl/sycl.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

template <class T, int N>
class usm_ptr {
public:
    struct shared_state {
        T* data;              // the array kernels use: a device allocation, the shared host array, or null
        T* host;              // copy-back target when the state ends; null when nothing is copied back
        sycl::queue queue;    // every copy, wait and free of the array runs on it
        sycl::range<N> range;
        bool is_cpu;          // the queue's device is a CPU
        bool owns;            // data was allocated for this state and is freed with it

        shared_state(T* data_, T* host_, sycl::queue& queue_, sycl::range<N> range_, bool is_cpu_, bool owns_)
            : data(data_), host(host_), queue(queue_), range(range_), is_cpu(is_cpu_), owns(owns_) {}
        shared_state(const shared_state&) = delete;
        shared_state& operator=(const shared_state&) = delete;

        // The last handle is gone: wait, copy back into the host array, free. Never throws.
        ~shared_state() {
            try {
                queue.wait();
                if (data != nullptr && host != nullptr && data != host) {
                    queue.memcpy(host, data, bytes()).wait();
                }
            } catch (...) {
            }
            if (owns && data != nullptr) {
                try {
                    sycl::free(data, queue);
                } catch (...) {
                }
            }
        }

        std::size_t bytes() const noexcept { return range.size() * sizeof(T); }
    };

    std::shared_ptr<shared_state> state;

    // A handle without a state; assign a real one before use.
    usm_ptr() = default;

    // Over a host array: uploads it into a fresh device allocation, or, on a CPU device with
    // share_on_cpu, uses the host array itself. With copy_back the device data is copied
    // into `host` when the last handle ends. A null `host` gives a handle whose data is null.
    usm_ptr(sycl::range<N> range, sycl::queue& queue, T* host, bool copy_back, bool share_on_cpu) {
        const bool is_cpu = queue.get_device().is_cpu();
        if (host != nullptr && (!share_on_cpu || !is_cpu)) {
            allocation fresh{allocate_memory(range.size(), queue), queue};
            queue.wait_and_throw();
            if (fresh.ptr != nullptr) queue.memcpy(fresh.ptr, host, range.size() * sizeof(T));
            state = std::make_shared<shared_state>(fresh.ptr, copy_back ? host : nullptr, queue, range, is_cpu, true);
            fresh.ptr = nullptr;
        } else {
            state = std::make_shared<shared_state>(host, nullptr, queue, range, is_cpu, false);
        }
        queue.wait_and_throw();
    }

    // A fresh, uninitialised device array.
    usm_ptr(sycl::range<N> range, sycl::queue& queue) {
        const bool is_cpu = queue.get_device().is_cpu();
        allocation fresh{allocate_memory(range.size(), queue), queue};
        state = std::make_shared<shared_state>(fresh.ptr, nullptr, queue, range, is_cpu, true);
        fresh.ptr = nullptr;
    }

    // Device memory for `count` elements of T (null for 0). Errors the allocation makes the
    // runtime record are dropped; a failed allocation throws memory_allocation.
    static T* allocate_memory(std::uint64_t count, sycl::queue& queue) {
        if (count == 0) return nullptr;
        // Errors already pending belong to earlier work (a failed kernel): they reach the host
        // before the flag goes up, so that the batch dropped below is the allocation's own.
        queue.throw_asynchronous();
        T* ptr = nullptr;
        memory_probe_active = true;
        try {
            if (count <= SIZE_MAX / sizeof(T)) {
                ptr = sycl::malloc_device<T>(static_cast<std::size_t>(count), queue);
            }
            queue.throw_asynchronous();
        } catch (...) {
            memory_probe_active = false;
            if (ptr != nullptr) free_quietly(ptr, queue);
            throw;
        }
        memory_probe_active = false;
        if (ptr == nullptr) {
            throw sycl::exception(sycl::make_error_code(sycl::errc::memory_allocation),
                                  "Failed to allocate memory on device");
        }
        return ptr;
    }

private:
    static void free_quietly(T* ptr, sycl::queue& queue) noexcept {
        try {
            sycl::free(ptr, queue);
        } catch (...) {
        }
    }

    // Frees a fresh allocation unless a state took it over.
    struct allocation {
        T* ptr;
        sycl::queue& queue;
        ~allocation() {
            if (ptr != nullptr) free_quietly(ptr, queue);
        }
    };
};

// A host view of a one-dimensional device array for the length of a scope. On a CPU device
// it points at the data; elsewhere it stages through a block rented from the pinned pool of
// the queue's context, filled from the device for read and read_write, and copied to the
// device at its end for write and read_write.
template <class T, int N>
class usm_host_accessor {
public:
    usm_host_accessor(usm_ptr<T, N>& array_, sycl::access_mode mode_)
        : array(array_),
          queue(array_.state->queue),
          count(array_.state->range.size()),
          mode(mode_),
          is_cpu(array_.state->is_cpu),
          pointer(nullptr) {
        queue.wait();
        auto& st = *array.state;
        if (is_cpu) {
            // On a CPU the device array is host memory; views of every mode work in it, and
            // a copy-back target receives it when the array's last handle ends.
            pointer = st.data;
        } else {
            std::shared_ptr<HostPinnedMemoryPool> pool = get_pinned_memory_pool(queue);
            void* block = pool->rent(count * sizeof(T));
            if (block == nullptr) {
                throw sycl::exception(sycl::make_error_code(sycl::errc::memory_allocation),
                                      "Failed to allocate host memory");
            }
            staging = staging_ptr(static_cast<T*>(block),
                                  [deleter = pool->deleter()](T* p) { deleter(static_cast<void*>(p)); });
            pointer = staging.get();
            if (mode != sycl::access_mode::write && st.data != nullptr && count != 0) {
                queue.memcpy(pointer, st.data, count * sizeof(T)).wait();
            }
        }
        queue.wait();
    }

    usm_host_accessor(const usm_host_accessor&) = delete;
    usm_host_accessor& operator=(const usm_host_accessor&) = delete;

    // Writes the block back as the mode says and returns it to its pool. Never throws.
    ~usm_host_accessor() {
        try {
            queue.wait();
            if (staging && !is_cpu && mode != sycl::access_mode::read && array.state->data != nullptr && count != 0) {
                queue.memcpy(array.state->data, staging.get(), count * sizeof(T));
            }
            queue.wait_and_throw();
        } catch (...) {
        }
        staging.reset();
    }

    T* get() const noexcept { return pointer; }

    using staging_ptr = std::unique_ptr<T, std::function<void(T*)>>;

    usm_ptr<T, N>& array;
    sycl::queue queue;
    std::uint64_t count;
    sycl::access_mode mode;
    staging_ptr staging;
    bool is_cpu;
    T* pointer;
};
