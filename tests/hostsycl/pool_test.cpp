// Kernels launched from several threads at once share the runtime's workers: every launch
// completes with its own results, whatever runs where. Run with several workers, also under
// ThreadSanitizer (label "concurrency").
#include <gtest/gtest.h>
#include <omp.h>

#include <cstddef>
#include <thread>
#include <vector>

#include <sycl/sycl.hpp>

namespace {

// One submitting thread's work: range, nd-range (with a barrier over local memory) and reduction
// kernels, each checked.
void launches(int t, int rounds, int& failures) {
  sycl::queue q;
  // Above the sizes that run on the submitting thread alone.
  constexpr std::size_t n = 1 << 13, nd = 1 << 10;
  std::vector<float> data(n);
  for (int r = 0; r < rounds; ++r) {
    float* p = data.data();
    q.parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) { p[i] = static_cast<float>(i[0] % 1000) + t; });
    // Each group of the first nd items reverses its slice through local memory (fewer items: each
    // reaches a barrier, which costs a stack switch).
    std::vector<float> reversed(nd);
    float* out = reversed.data();
    q.submit([&](sycl::handler& h) {
      sycl::local_accessor<float, 1> tile(sycl::range<1>(16), h);
      h.parallel_for(sycl::nd_range<1>(nd, 16), [=](sycl::nd_item<1> it) {
        const std::size_t l = it.get_local_id(0);
        tile[l] = p[it.get_global_id(0)];
        sycl::group_barrier(it.get_group());
        out[it.get_global_id(0)] = tile[15 - l];
      });
    });
    long long sum = 0;
    {
      sycl::buffer<long long> total(&sum, 1);
      q.submit([&](sycl::handler& h) {
        h.parallel_for(sycl::range<1>(n), sycl::reduction(total, h, sycl::plus<long long>()),
                       [=](sycl::id<1> i, auto& s) { s += static_cast<long long>(p[i]); });
      });
    }
    q.wait();
    long long expected = 0;
    for (std::size_t i = 0; i < n; ++i) {
      expected += static_cast<long long>(i % 1000) + t;
      const std::size_t g = i / 16 * 16, mirrored = g + 15 - (i - g);
      if (i < nd && reversed[i] != data[mirrored]) ++failures;
    }
    if (sum != expected) ++failures;
  }
}

TEST(Pool, LaunchesFromSeveralThreadsAtOnceKeepTheirOwnResults) {
  const int before = omp_get_max_threads();
  omp_set_num_threads(4);
  constexpr int threads = 5;  // more than the launches that share the workers at once
  std::vector<int> failures(threads, 0);
  std::vector<std::thread> submitters;
  for (int t = 0; t < threads; ++t)
    submitters.emplace_back([t, &failures] {
      omp_set_num_threads(4);
      launches(t, 2, failures[t]);
    });
  for (auto& s : submitters) s.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  omp_set_num_threads(before);
}

}  // namespace
