/*
 * Checks unified shared memory on the host runtime: the three allocation kinds and their pointer
 * types, frees, and sizes that yield null. On devices installed through the control fixture, it
 * also checks that fresh device memory reads as NaN, that device allocations are counted against
 * the device capacity while host ones are not, and that a device without the USM aspect throws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <sycl/sycl.hpp>

#include "control_fixture.hpp"

namespace {

using UsmTest = RuntimeTest;
namespace control = hostsycl::control;

TEST_F(UsmTest, HostDeviceAllocationsAreUsableAndFreed) {
  sycl::queue q;
  float* d = sycl::malloc_device<float>(1000, q);
  float* h = sycl::malloc_host<float>(1000, q);
  float* s = sycl::malloc_shared<float>(1000, q);
  ASSERT_TRUE(d && h && s);
  // Device allocations are expected to be 64-byte aligned.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % 64, 0u);
  EXPECT_EQ(sycl::get_pointer_type(d, q.get_context()), sycl::usm::alloc::device);
  EXPECT_EQ(sycl::get_pointer_type(h, q.get_context()), sycl::usm::alloc::host);
  EXPECT_EQ(sycl::get_pointer_type(s, q.get_context()), sycl::usm::alloc::shared);
  q.fill(d, 1.5f, 1000);
  // Runs after the fill, and the memcpy after it, so h[999] is 1.5 * 2 = 3.
  q.parallel_for(sycl::range<1>(1000), [=](sycl::id<1> i) { s[i] = d[i] * 2.0f; });
  q.memcpy(h, s, 1000 * sizeof(float));
  EXPECT_EQ(h[999], 3.0f);
  sycl::free(d, q);
  sycl::free(h, q.get_context());
  sycl::free(s, q);
  // After a free, the context no longer recognises the pointer.
  EXPECT_EQ(sycl::get_pointer_type(d, q.get_context()), sycl::usm::alloc::unknown);
  // Freeing null or a foreign pointer is harmless.
  sycl::free(nullptr, q);
  int local = 0;
  sycl::free(&local, q);
  // Impossible sizes give null.
  EXPECT_EQ(sycl::malloc_device<double>(SIZE_MAX / 4, q), nullptr);
  EXPECT_EQ(sycl::malloc_device(std::uint64_t{1} << 62, q), nullptr);
  EXPECT_EQ(sycl::malloc_host(0, q), nullptr);
}

TEST_F(UsmTest, SimulatedDeviceMemoryIsPoisonedAndLimitedToItsCapacity) {
  // Capacity 1 MiB = 1024 KiB, so 600 KiB plus 400 KiB fills it exactly.
  control::set_devices({gpu("Small GPU", 1u << 20)});
  sycl::queue q;
  ASSERT_TRUE(q.get_device().is_gpu());
  void* a = sycl::malloc_device(600 * 1024, q);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(std::isnan(static_cast<float*>(a)[0])) << "fresh device memory is not zero";
  EXPECT_EQ(control::device_memory_in_use(q.get_device()), 600u * 1024u);
  // Only 424 KiB remain free at this point.
  EXPECT_EQ(sycl::malloc_device(600 * 1024, q), nullptr) << "beyond what is still free";
  void* b = sycl::malloc_device(400 * 1024, q);
  EXPECT_NE(b, nullptr) << "exactly the rest fits";
  void* host = sycl::malloc_host(4 << 20, q);
  EXPECT_NE(host, nullptr) << "host allocations do not count against the device";
  sycl::free(a, q);
  EXPECT_EQ(control::device_memory_in_use(q.get_device()), 400u * 1024u);
  // Freeing a left 624 KiB free, enough for another 600 KiB.
  void* c = sycl::malloc_device(600 * 1024, q);
  EXPECT_NE(c, nullptr);
  sycl::free(b, q);
  sycl::free(c, q);
  sycl::free(host, q);
  EXPECT_EQ(control::device_memory_in_use(q.get_device()), 0u);
}

TEST_F(UsmTest, LargeSimulatedDeviceBlocksArePoisonedAtBothEnds) {
  control::set_devices({gpu("GPU", 1ull << 30)});
  sycl::queue q;
  // 20 Mi floats at 4 bytes each; both the first and the last element must read as NaN.
  const std::size_t n = std::size_t{20} << 20;  // 80 MiB of floats
  float* p = sycl::malloc_device<float>(n, q);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(std::isnan(p[0]));
  EXPECT_TRUE(std::isnan(p[n - 1]));
  EXPECT_EQ(control::device_memory_in_use(q.get_device()), n * sizeof(float));
  sycl::free(p, q);
}

TEST_F(UsmTest, AllocationsNeedTheirAspect) {
  auto c = gpu("No USM", 1u << 30);
  // Removing every aspect makes malloc_device throw feature_not_supported instead of returning
  // null.
  c.aspects.clear();
  control::set_devices({c});
  sycl::queue q;
  EXPECT_FALSE(q.get_device().has(sycl::aspect::usm_device_allocations));
  try {
    (void)sycl::malloc_device(16, q);
    FAIL();
  } catch (const sycl::exception& e) {
    EXPECT_EQ(e.code(), sycl::errc::feature_not_supported);
  }
}

}  // namespace
