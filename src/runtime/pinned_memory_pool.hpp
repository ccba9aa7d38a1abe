// Reusable pinned host blocks through which host views stage device arrays, one pool per
// SYCL context, kept in a process-wide registry. Queues of one context share a pool, also across
// host threads: the registry and each pool's lists are guarded by locks.
#pragma once

#include <sycl/sycl.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class HostPinnedMemoryPool : public std::enable_shared_from_this<HostPinnedMemoryPool> {
public:
    // One pinned allocation the pool recorded, with the size it was requested with.
    struct PinnedBlock {
        void* ptr;
        std::uint64_t bytes;
    };

    // Takes a block back: a recorded block becomes available again, anything else was
    // ordinary memory and is freed. Holds its pool alive until then.
    struct Deleter {
        std::shared_ptr<HostPinnedMemoryPool> pool;
        void operator()(void* ptr) const noexcept;
    };

    // At most this many blocks are recorded (in use and available together).
    static constexpr std::size_t max_blocks = 10;

    // Pools are made only through shared ownership (see get_pinned_memory_pool).
    explicit HostPinnedMemoryPool(sycl::queue& queue);
    ~HostPinnedMemoryPool();
    HostPinnedMemoryPool(const HostPinnedMemoryPool&) = delete;
    HostPinnedMemoryPool& operator=(const HostPinnedMemoryPool&) = delete;

    // At least `bytes` bytes of host memory: the best-fitting available pinned block, a new
    // pinned block while fewer than ten are recorded, otherwise 64-byte-aligned ordinary
    // memory. Null only when no memory at all can be had. Give it back through deleter().
    void* rent(std::uint64_t bytes) noexcept;

    Deleter deleter() { return Deleter{shared_from_this()}; }

    // Frees every recorded block; only the destructor calls it.
    void release_all() noexcept;

    sycl::queue queue;                 // the pool allocates and frees on this queue's context
    std::vector<PinnedBlock> in_use;   // rented and not yet back (guarded by lists_mutex)
    std::vector<PinnedBlock> available;  // back, in the order of their return (guarded by lists_mutex)
    bool enabled;                      // the device is not a CPU and offers USM host allocations

private:
    void give_back(void* ptr) noexcept;

    std::mutex lists_mutex;
};

// The registry: one pool per context, found and released by context equality. The functions
// below hold a lock while they use it; anything else must not touch it while another thread may.
extern std::vector<std::shared_ptr<HostPinnedMemoryPool>> pinned_memory_pools;

// The registered pool of the queue's context, made and registered on first use.
std::shared_ptr<HostPinnedMemoryPool> get_pinned_memory_pool(sycl::queue& queue);

// Drops the registry's references to the pools of the queue's context (others keep their
// order). A pool no view holds any more is destroyed at once, freeing its blocks.
void release_pinned_memory_pools(sycl::queue& queue) noexcept;
