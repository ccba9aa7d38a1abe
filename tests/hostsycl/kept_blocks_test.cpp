// Large blocks freed by buffers and USM, once written, are kept for the next allocation of the same
// size, until a queue is destroyed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <hostsycl/control.hpp>
#include <sycl/detail/kept_blocks.hpp>
#include <sycl/sycl.hpp>

#include "control_fixture.hpp"
#include <sycl/detail/sanitizers.hpp>

namespace {

using KeptBlocks = RuntimeTest;

constexpr std::size_t large = std::size_t{1} << 20;  // floats: 4 MiB

TEST_F(KeptBlocks, AFreedBlockServesTheNextAllocationOfItsSizeUntilAQueueGoes) {
#if defined(HOSTSYCL_ASAN)
  GTEST_SKIP() << "under AddressSanitizer nothing is kept, so that a use after free shows";
#endif
  sycl::detail::release_kept_blocks();
  sycl::queue q;
  // A block nobody wrote (a memory probe's) is not kept.
  void* probe = sycl::malloc_device(large * sizeof(float), q);
  ASSERT_NE(probe, nullptr);
  sycl::free(probe, q);
  EXPECT_EQ(sycl::detail::kept_block_bytes(), 0u);

  float* first = sycl::malloc_device<float>(large, q);
  ASSERT_NE(first, nullptr);
  q.fill(first, 1.0f, large).wait();
  sycl::free(first, q);
  EXPECT_GE(sycl::detail::kept_block_bytes(), large * sizeof(float));
  float* again = sycl::malloc_device<float>(large, q);
  EXPECT_EQ(again, first);
  EXPECT_EQ(sycl::detail::kept_block_bytes(), 0u);
  again[0] = 2.0f;
  sycl::free(again, q);

  // Buffer storage of the same size takes it too, and gives it back when the buffer goes.
  {
    sycl::buffer<float> b{sycl::range<1>(large)};
    q.submit([&](sycl::handler& h) {
      sycl::accessor a(b, h, sycl::write_only);
      h.single_task([=] { a[0] = 1.0f; });
    });
    EXPECT_EQ(sycl::detail::kept_block_bytes(), 0u);
  }
  EXPECT_GE(sycl::detail::kept_block_bytes(), large * sizeof(float));

  { sycl::queue other; }
  EXPECT_EQ(sycl::detail::kept_block_bytes(), 0u);
}

// Large blocks made one after the other begin at different offsets into a page (grids walked side
// by side must not alias modulo 4 KiB), and still have the alignment asked for, kept or new.
TEST_F(KeptBlocks, LargeBlocksBeginAtDifferentPageOffsetsWithTheAlignmentAskedFor) {
  sycl::queue q;
  constexpr std::size_t bytes = large * sizeof(float);
  void* a = sycl::malloc_device(bytes, q);
  void* b = sycl::malloc_device(bytes, q);
  void* paged = sycl::aligned_alloc_device(4096, bytes, q);
  ASSERT_TRUE(a && b && paged);
  const auto address = [](void* p) { return reinterpret_cast<std::uintptr_t>(p); };
#if !defined(HOSTSYCL_ASAN)  // under AddressSanitizer large blocks are plain allocations
  EXPECT_NE(address(a) % 4096, address(b) % 4096);
#endif
  EXPECT_EQ(address(a) % 64, 0u);
  EXPECT_EQ(address(b) % 64, 0u);
  EXPECT_EQ(address(paged) % 4096, 0u);
  std::memset(paged, 0, bytes);
  sycl::free(paged, q);
  void* again = sycl::aligned_alloc_device(4096, bytes, q);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(address(again) % 4096, 0u);
  for (void* p : {a, b, again}) sycl::free(p, q);
}

// On a device with memory of its own, a block handed out again reads as fresh memory does (NaN
// floats), and counts against the device's memory only while it is allocated.
TEST_F(KeptBlocks, AReusedDeviceBlockIsPoisonedAndCountedAgain) {
  hostsycl::control::set_devices({gpu("Sim GPU", std::uint64_t{1} << 30)});
  sycl::queue q{sycl::gpu_selector_v};
  float* p = sycl::malloc_device<float>(large, q);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0, large * sizeof(float));
  sycl::free(p, q);
  EXPECT_EQ(hostsycl::control::device_memory_in_use(q.get_device()), 0u);
  float* again = sycl::malloc_device<float>(large, q);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(hostsycl::control::device_memory_in_use(q.get_device()), large * sizeof(float));
  std::uint32_t head = 0;
  std::memcpy(&head, again, sizeof head);
  EXPECT_EQ(head, 0xFFFFFFFFu);
  sycl::free(again, q);
}

}  // namespace
