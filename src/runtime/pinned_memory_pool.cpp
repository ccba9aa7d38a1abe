#include "runtime/pinned_memory_pool.hpp"

#include <algorithm>
#include <cstdint>
#include <new>

// Destroyed when the library unloads (dlclose or process exit), releasing the pools it still
// holds (normally none: every export and DestroySyclQueue release their queue's pools). Their
// blocks and queue copies go back through the SYCL runtime, which is safe then: the runtime is a
// library this one depends on, so it is loaded before and unloaded after this one, and it keeps
// its process-wide state (devices, allocation table) in objects it never destroys, so no
// destruction order at exit can leave it half gone. A queue copy that raises pending errors on
// its way out reaches async_handler, whose flags and device callbacks copy are plain data.
std::vector<std::shared_ptr<HostPinnedMemoryPool>> pinned_memory_pools;

namespace {
// Guards pinned_memory_pools; never held while a pool is destroyed.
std::mutex registry_mutex;

constexpr std::align_val_t ordinary_alignment{64};

void* allocate_ordinary(std::uint64_t bytes) noexcept {
    if (bytes > static_cast<std::uint64_t>(SIZE_MAX)) return nullptr;
    return ::operator new(static_cast<std::size_t>(bytes), ordinary_alignment, std::nothrow);
}

void free_ordinary(void* ptr) noexcept { ::operator delete(ptr, ordinary_alignment); }

bool pool_enabled(const sycl::queue& queue) noexcept {
    try {
        const sycl::device device = queue.get_device();
        return !device.is_cpu() && device.has(sycl::aspect::usm_host_allocations);
    } catch (...) {
        return false;
    }
}

bool same_context(const sycl::queue& a, const sycl::queue& b) { return a.get_context() == b.get_context(); }
}  // namespace

HostPinnedMemoryPool::HostPinnedMemoryPool(sycl::queue& queue_) : queue(queue_), enabled(pool_enabled(queue_)) {}

HostPinnedMemoryPool::~HostPinnedMemoryPool() { release_all(); }

void* HostPinnedMemoryPool::rent(std::uint64_t bytes) noexcept {
    if (!enabled) return allocate_ordinary(bytes);
    std::lock_guard<std::mutex> lock(lists_mutex);

    // Best fit: the smallest block that is large enough, the front-most among equals.
    auto best = available.end();
    for (auto it = available.begin(); it != available.end(); ++it) {
        if (it->bytes >= bytes && (best == available.end() || it->bytes < best->bytes)) best = it;
    }
    if (best != available.end()) {
        try {
            in_use.push_back(*best);
        } catch (...) {
            return allocate_ordinary(bytes);
        }
        void* ptr = best->ptr;
        available.erase(best);
        return ptr;
    }

    if (in_use.size() + available.size() >= max_blocks) return allocate_ordinary(bytes);

    void* pinned = nullptr;
    try {
        if (bytes <= static_cast<std::uint64_t>(SIZE_MAX)) pinned = sycl::malloc_host(static_cast<std::size_t>(bytes), queue);
    } catch (...) {
        pinned = nullptr;
    }
    if (pinned == nullptr) return allocate_ordinary(bytes);
    try {
        in_use.push_back(PinnedBlock{pinned, bytes});
    } catch (...) {
        try {
            sycl::free(pinned, queue);
        } catch (...) {
        }
        return allocate_ordinary(bytes);
    }
    return pinned;
}

void HostPinnedMemoryPool::give_back(void* ptr) noexcept {
    if (ptr == nullptr) return;
    std::lock_guard<std::mutex> lock(lists_mutex);
    auto it = std::find_if(in_use.begin(), in_use.end(), [ptr](const PinnedBlock& b) { return b.ptr == ptr; });
    if (it == in_use.end()) {
        free_ordinary(ptr);
        return;
    }
    const PinnedBlock block = *it;
    in_use.erase(it);
    try {
        available.push_back(block);
    } catch (...) {
        // No room to keep it: free it instead of losing track of it.
        try {
            sycl::free(block.ptr, queue);
        } catch (...) {
        }
    }
}

void HostPinnedMemoryPool::Deleter::operator()(void* ptr) const noexcept {
    if (pool) pool->give_back(ptr);
}

void HostPinnedMemoryPool::release_all() noexcept {
    std::lock_guard<std::mutex> lock(lists_mutex);
    for (std::vector<PinnedBlock>* list : {&in_use, &available}) {
        for (const PinnedBlock& block : *list) {
            if (block.ptr == nullptr) continue;
            try {
                sycl::free(block.ptr, queue);
            } catch (...) {
            }
        }
        list->clear();
    }
}

std::shared_ptr<HostPinnedMemoryPool> get_pinned_memory_pool(sycl::queue& queue) {
    std::lock_guard<std::mutex> lock(registry_mutex);
    for (const auto& pool : pinned_memory_pools) {
        if (same_context(pool->queue, queue)) return pool;
    }
    auto pool = std::make_shared<HostPinnedMemoryPool>(queue);
    pinned_memory_pools.push_back(pool);
    return pool;
}

void release_pinned_memory_pools(sycl::queue& queue) noexcept {
    // The old list leaves with `kept` after the lock is let go, so the removed pools are
    // destroyed (freeing their blocks) only once the registry is consistent again.
    std::vector<std::shared_ptr<HostPinnedMemoryPool>> kept;
    try {
        std::lock_guard<std::mutex> lock(registry_mutex);
        kept.reserve(pinned_memory_pools.size());
        for (const auto& pool : pinned_memory_pools) {
            if (!same_context(pool->queue, queue)) kept.push_back(pool);
        }
        pinned_memory_pools.swap(kept);
    } catch (...) {
    }
}
