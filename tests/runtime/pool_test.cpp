// Pinned host-memory pools: disabled pools, best fit, the ten-block limit, reuse, the registry
// and pools that outlive their registration.
#include "boundary_host.hpp"

#include "runtime/memory_probe.hpp"
#include "runtime/pinned_memory_pool.hpp"
#include "runtime/queue_handle.hpp"

#include <orvo/devices.h>

#include <hostsycl/control.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_devices();
        pinned_memory_pools.clear();
    }
    void TearDown() override {
        pinned_memory_pools.clear();
        reset_devices();
    }

    static std::vector<std::uint64_t> sizes(const std::vector<HostPinnedMemoryPool::PinnedBlock>& blocks) {
        std::vector<std::uint64_t> out;
        for (const auto& b : blocks) out.push_back(b.bytes);
        return out;
    }
    static bool aligned(void* p) { return reinterpret_cast<std::uintptr_t>(p) % 64 == 0; }
};

TEST_F(PoolTest, DisabledPoolsHandOutOrdinaryMemory) {
    sycl::queue cpu = cpu_queue();
    sycl::queue no_host_usm = gpu_queue({.usm_host_allocations = false});
    for (sycl::queue* q : {&cpu, &no_host_usm}) {
        auto pool = std::make_shared<HostPinnedMemoryPool>(*q);
        EXPECT_FALSE(pool->enabled);
        void* a = pool->rent(100);
        void* b = pool->rent(100);
        ASSERT_NE(a, nullptr);
        EXPECT_NE(a, b);
        EXPECT_TRUE(aligned(a) && aligned(b));
        EXPECT_TRUE(pool->in_use.empty());
        pool->deleter()(a);  // freed (the leak checker of the sanitizer build watches)
        pool->deleter()(b);
        EXPECT_TRUE(pool->available.empty());
    }
}

TEST_F(PoolTest, BestFitReuseAndTheTenBlockLimit) {
    sycl::queue q = gpu_queue();
    auto pool = get_pinned_memory_pool(q);
    ASSERT_TRUE(pool->enabled);
    auto give_back = pool->deleter();

    void* b64 = pool->rent(64);
    void* b32a = pool->rent(32);
    void* b32b = pool->rent(32);
    EXPECT_EQ(sizes(pool->in_use), (std::vector<std::uint64_t>{64, 32, 32}));
    give_back(b64);
    give_back(b32a);
    give_back(b32b);
    EXPECT_EQ(sizes(pool->available), (std::vector<std::uint64_t>{64, 32, 32}));

    EXPECT_EQ(pool->rent(20), b32a);  // smallest fit, front-most among equals
    EXPECT_EQ(pool->rent(40), b64);
    void* b100 = pool->rent(100);     // nothing fits: a new block of exactly the request
    EXPECT_EQ(sizes(pool->in_use), (std::vector<std::uint64_t>{32, 64, 100}));
    EXPECT_EQ(sizes(pool->available), (std::vector<std::uint64_t>{32}));
    give_back(b100);
    EXPECT_EQ(pool->rent(100), b100);  // a returned block goes out again

    // Fill the pool to ten recorded blocks, then return all but one.
    std::vector<void*> rented{b100};
    while (pool->in_use.size() + pool->available.size() < HostPinnedMemoryPool::max_blocks) {
        rented.push_back(pool->rent(16));
    }
    EXPECT_TRUE(pool->available.empty());
    for (void* p : rented) give_back(p);
    give_back(b32a);
    give_back(b64);
    const auto recorded = sizes(pool->available);
    ASSERT_EQ(recorded.size(), 10u);
    EXPECT_TRUE(pool->in_use.empty());

    // Too large for every block and no room for an eleventh: ordinary memory, unrecorded.
    void* ordinary = pool->rent(1000);
    ASSERT_NE(ordinary, nullptr);
    EXPECT_TRUE(aligned(ordinary));
    EXPECT_EQ(sizes(pool->available), recorded);
    give_back(ordinary);
    EXPECT_EQ(sizes(pool->available), recorded);
    EXPECT_EQ(pool->in_use.size() + pool->available.size(), 10u);
}

TEST_F(PoolTest, FailedPinnedAllocationFallsBack) {
    sycl::queue q = gpu_queue();
    auto pool = get_pinned_memory_pool(q);
    hostsycl::control::fail_host_allocation(1);
    void* p = pool->rent(256);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned(p));
    EXPECT_TRUE(pool->in_use.empty());
    pool->deleter()(p);
    EXPECT_TRUE(pool->available.empty());
}

TEST_F(PoolTest, RegistryFindsAndReleasesByContext) {
    sycl::queue cpu = cpu_queue();
    sycl::queue gpu = gpu_queue();
    sycl::queue gpu_again(gpu.get_device(), async_handler);  // another queue, an equal context
    auto cpu_pool = get_pinned_memory_pool(cpu);
    auto gpu_pool = get_pinned_memory_pool(gpu);
    EXPECT_EQ(get_pinned_memory_pool(gpu_again), gpu_pool);
    EXPECT_EQ(get_pinned_memory_pool(cpu), cpu_pool);
    ASSERT_EQ(pinned_memory_pools.size(), 2u);

    sycl::queue elsewhere = gpu_queue({.name = "Another GPU"});
    release_pinned_memory_pools(elsewhere);  // no pool of that context: nothing changes
    EXPECT_EQ(pinned_memory_pools, (std::vector<std::shared_ptr<HostPinnedMemoryPool>>{cpu_pool, gpu_pool}));
    get_pinned_memory_pool(elsewhere);
    release_pinned_memory_pools(gpu_again);
    ASSERT_EQ(pinned_memory_pools.size(), 2u);
    EXPECT_EQ(pinned_memory_pools[0], cpu_pool);
    EXPECT_TRUE(pinned_memory_pools[1]->queue == elsewhere);
    EXPECT_NE(get_pinned_memory_pool(gpu), gpu_pool);  // a fresh pool after the release
}

TEST_F(PoolTest, OrphanedPoolLivesUntilItsLastBlockReturns) {
    sycl::queue q = gpu_queue();
    std::weak_ptr<HostPinnedMemoryPool> watch;
    std::unique_ptr<void, HostPinnedMemoryPool::Deleter> block(nullptr, HostPinnedMemoryPool::Deleter{});
    {
        auto pool = get_pinned_memory_pool(q);
        watch = pool;
        block = std::unique_ptr<void, HostPinnedMemoryPool::Deleter>(pool->rent(512), pool->deleter());
        pool->deleter()(pool->rent(128));  // one more block, available
    }
    release_pinned_memory_pools(q);
    EXPECT_TRUE(pinned_memory_pools.empty());
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(watch.lock()->in_use.size(), 1u);
    EXPECT_NE(get_pinned_memory_pool(q), watch.lock());  // not found again
    {
        auto view_ends = std::move(block);  // the block comes back to the orphan, which goes with all its blocks
    }
    EXPECT_TRUE(watch.expired());
}

TEST_F(PoolTest, DestroySyclQueueReleasesThePoolsOfItsContext) {
    auto* gpu = new sycl::queue(gpu_queue());
    sycl::queue cpu = cpu_queue();
    const auto cpu_pool = get_pinned_memory_pool(cpu);
    std::weak_ptr<HostPinnedMemoryPool> gpu_pool;
    {
        const auto pool = get_pinned_memory_pool(*gpu);
        gpu_pool = pool;
        pool->deleter()(pool->rent(64));  // a pinned block that goes with the pool
    }
    DestroySyclQueue(handle_from_queue(gpu));
    EXPECT_EQ(pinned_memory_pools, (std::vector<std::shared_ptr<HostPinnedMemoryPool>>{cpu_pool}));
    EXPECT_TRUE(gpu_pool.expired());
}

// No fixture: nothing clears the registry after this test. ctest runs each test in a process
// of its own, so the registry is destroyed at exit still holding a pool with a block in use and
// one available; it frees them through the SYCL runtime, which must still be there then (the
// sanitizer build reports a use after free or a leak otherwise).
TEST(PoolAtExit, RegistryStillHoldingPoolsAtExit) {
    pinned_memory_pools.clear();
    sycl::queue q = gpu_queue();
    auto pool = get_pinned_memory_pool(q);
    pool->deleter()(pool->rent(4096));
    EXPECT_NE(pool->rent(64), nullptr);
    EXPECT_EQ(pinned_memory_pools.size(), 1u);
}

}  // namespace
