// The pinned-pool registry and a shared pool used from two host threads at once: each thread
// rents, gives back and releases on its own queue's context and on a context both share.
#include "boundary_host.hpp"

#include "runtime/pinned_memory_pool.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

TEST(PoolConcurrency, RegistryAndSharedPoolStayConsistentUnderTwoThreads) {
    pinned_memory_pools.clear();
    // Each set of devices is a context of its own.
    sycl::queue own[2] = {gpu_queue({.name = "First"}), gpu_queue({.name = "Second"})};
    sycl::queue shared = gpu_queue({.name = "Shared"});

    auto work = [&](int which) {
        for (int i = 0; i < 300; ++i) {
            const auto bytes = static_cast<std::uint64_t>(64 + 32 * ((i + which) % 12));
            auto mine = get_pinned_memory_pool(own[which]);
            auto common = get_pinned_memory_pool(shared);
            void* a = mine->rent(bytes);
            void* b = common->rent(bytes);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            std::memset(a, which, bytes);
            std::memset(b, which, bytes);
            mine->deleter()(a);
            common->deleter()(b);
            release_pinned_memory_pools(own[which]);
            if (i % 7 == which) release_pinned_memory_pools(shared);
        }
    };
    std::thread first(work, 0), second(work, 1);
    first.join();
    second.join();

    // Only pools of the shared context can remain, at most one.
    EXPECT_LE(pinned_memory_pools.size(), 1u);
    for (const auto& pool : pinned_memory_pools) {
        EXPECT_TRUE(pool->queue == shared);
        EXPECT_TRUE(pool->in_use.empty());
        EXPECT_LE(pool->available.size(), HostPinnedMemoryPool::max_blocks);
    }
    release_pinned_memory_pools(shared);
    EXPECT_TRUE(pinned_memory_pools.empty());
    reset_devices();
}

}  // namespace
