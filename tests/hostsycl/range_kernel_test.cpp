/*
 * Checks that range launches on the host runtime run every item exactly once in one to three
 * dimensions, accept kernels taking an item, an id or a size_t, and are bounded by the OpenMP
 * thread count. The helper counts hits per linear id in atomics and counts inconsistent items
 * separately. It reads both straight after parallel_for, with no wait on the queue.
 */
#include <gtest/gtest.h>

#include <omp.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <sycl/sycl.hpp>

namespace {

// Every item of the range is visited exactly once, with its own id, range and linear id.
template <int D>
void expect_each_item_once(const sycl::range<D>& r) {
  sycl::queue q;
  // One counter per linear id; for an empty range the vector is empty, so only the count of
  // inconsistent items is checked.
  std::vector<std::atomic<int>> hits(r.size());
  std::atomic<int> wrong{0};
  q.parallel_for(r, [&, r](sycl::item<D> it) {
    const std::size_t l = it.get_linear_id();
    std::size_t expect = 0;
    // Row-major linear id: for range (3, 7) and id (2, 4), expect goes 0 * 3 + 2 = 2, then 2 * 7 +
    // 4 = 18.
    for (int d = 0; d < D; ++d) expect = expect * r[d] + it.get_id(d);
    // The bound test comes before the hits[l] write, so a bad id is counted instead of indexing
    // past the vector.
    if (l != expect || it.get_range() != r || l >= r.size()) {
      wrong += 1;
      return;
    }
    hits[l] += 1;
  });
  EXPECT_EQ(wrong.load(), 0);
  for (std::size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i].load(), 1) << "item " << i;
}

TEST(RangeKernel, OneDimension) {
  // Includes the empty range and sizes on either side of 16384.
  for (std::size_t n : {0ul, 1ul, 7ul, 16383ul, 16384ul, 100003ul}) expect_each_item_once(sycl::range<1>(n));
}

TEST(RangeKernel, TwoDimensions) {
  // Zero extents in either dimension, and strongly skewed shapes.
  for (auto r : {sycl::range<2>(0, 5), sycl::range<2>(5, 0), sycl::range<2>(1, 1), sycl::range<2>(3, 7),
                 sycl::range<2>(2, 50000), sycl::range<2>(50000, 2), sycl::range<2>(301, 257)})
    expect_each_item_once(r);
}

TEST(RangeKernel, ThreeDimensions) {
  for (auto r : {sycl::range<3>(0, 2, 2), sycl::range<3>(1, 1, 1), sycl::range<3>(2, 3, 4),
                 sycl::range<3>(7, 33, 129), sycl::range<3>(40, 1, 1000)})
    expect_each_item_once(r);
}

TEST(RangeKernel, KernelsTakingIdOrSizeT) {
  sycl::queue q;
  std::vector<int> out(20000, 0);
  int* p = out.data();
  // The 100 x 200 launch fills all 20000 ints row-major; the next two launches overwrite the first
  // 10 and then the first 5, so out[4] == 3 and out[9] == 2 show the launches ran in submission
  // order.
  q.parallel_for(sycl::range<2>(100, 200), [=](sycl::id<2> i) { p[i[0] * 200 + i[1]] = 1; });
  q.parallel_for(sycl::range<1>(10), [=](std::size_t i) { p[i] = 2; });
  q.submit([&](sycl::handler& h) { h.parallel_for(5, [=](sycl::id<1> i) { p[i] = 3; }); });
  EXPECT_EQ(out[4], 3);
  EXPECT_EQ(out[9], 2);
  EXPECT_EQ(out[19999], 1);
}

// The thread count of the submitting thread (omp_set_num_threads) bounds the threads that run a
// launch's items; with one, every item runs on the submitting thread.
TEST(RangeKernel, FollowsTheOpenMPThreadCount) {
  // Saved and restored so the thread count set here does not leak into later tests.
  const int before = omp_get_max_threads();
  for (int threads : {1, 3}) {
    omp_set_num_threads(threads);
    sycl::queue q;
    std::mutex m;
    std::set<std::thread::id> seen;
    q.parallel_for(sycl::range<1>(1 << 16), [&](sycl::id<1>) {
      std::lock_guard<std::mutex> lock(m);
      seen.insert(std::this_thread::get_id());
    });
    // Only an upper bound: the runtime may use fewer threads than allowed.
    EXPECT_LE(seen.size(), static_cast<std::size_t>(threads));
    if (threads == 1) {
      EXPECT_EQ(seen.count(std::this_thread::get_id()), 1u);
    }
  }
  omp_set_num_threads(before);
}

}  // namespace
