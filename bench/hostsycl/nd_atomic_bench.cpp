// Float fetch_add (a compare-exchange loop) with every work item on one float, and with every item
// on a float of its own; integer fetch_add on one word for reference.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <sycl/sycl.hpp>

namespace {

// Each launch runs 2^22 = 4,194,304 work items, and the uncontended case gives each item its own
// float (16 MiB).
constexpr std::size_t items = std::size_t{1} << 22;

// Relaxed order at device scope: each add only has to be atomic, and no other memory is ordered by
// it.
template <typename T>
using device_atomic = sycl::atomic_ref<T, sycl::memory_order::relaxed, sycl::memory_scope::device>;

// Items per second come from iterations times 2^22; for example, 10 iterations report 41,943,040
// items.
void set_items(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(items));
}

void BM_FloatFetchAddContended(benchmark::State& state) {
  sycl::queue q;
  std::vector<float> target(1, 0.0f);
  float* t = target.data();
  for (auto _ : state) {
    q.parallel_for(sycl::range<1>(items), [=](sycl::id<1>) { device_atomic<float>(*t).fetch_add(1.0f); });
    // The wait keeps the whole kernel inside the timed iteration, so launches do not overlap.
    q.wait();
  }
  set_items(state);
}
BENCHMARK(BM_FloatFetchAddContended)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_FloatFetchAddUncontended(benchmark::State& state) {
  sycl::queue q;
  // One float per item: work item i only ever adds to t[i].
  std::vector<float> target(items, 0.0f);
  float* t = target.data();
  for (auto _ : state) {
    q.parallel_for(sycl::range<1>(items), [=](sycl::id<1> i) { device_atomic<float>(t[i]).fetch_add(1.0f); });
    q.wait();
  }
  set_items(state);
}
BENCHMARK(BM_FloatFetchAddUncontended)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_IntFetchAddContended(benchmark::State& state) {
  sycl::queue q;
  std::vector<std::int32_t> target(1, 0);
  std::int32_t* t = target.data();
  for (auto _ : state) {
    // A native integer add, with no compare-exchange loop, as the baseline for the contended float
    // case.
    q.parallel_for(sycl::range<1>(items), [=](sycl::id<1>) { device_atomic<std::int32_t>(*t).fetch_add(1); });
    q.wait();
  }
  set_items(state);
}
BENCHMARK(BM_IntFetchAddContended)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
