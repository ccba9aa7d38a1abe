// Cost of launching kernels through the runtime.
#include <benchmark/benchmark.h>

#include <vector>

#include <sycl/sycl.hpp>

namespace {

void BM_EmptyRangeKernel(benchmark::State& state) {
  sycl::queue q(sycl::property::queue::in_order{});
  const sycl::range<1> r(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) q.parallel_for(r, [](sycl::id<1>) {});
  q.wait();
}
BENCHMARK(BM_EmptyRangeKernel)->Arg(1)->Arg(1024);

void BM_SubmitWait(benchmark::State& state) {
  sycl::queue q(sycl::property::queue::in_order{});
  for (auto _ : state) {
    q.submit([](sycl::handler& h) { h.single_task([] {}); });
    q.wait();
  }
}
BENCHMARK(BM_SubmitWait);

// A small command group as the library writes them: one accessor, a tiny 2-D range.
void BM_SubmitAccessorKernelWait(benchmark::State& state) {
  sycl::queue q(sycl::property::queue::in_order{});
  std::vector<float> host(16 * 16, 1.0f);
  sycl::buffer<float, 2> buf(host.data(), sycl::range<2>(16, 16));
  for (auto _ : state) {
    q.submit([&](sycl::handler& h) {
      sycl::accessor a(buf, h, sycl::read_write);
      h.parallel_for(sycl::range<2>(16, 16), [=](sycl::id<2> i) { a[i] += 1.0f; });
    });
    q.wait_and_throw();
  }
}
BENCHMARK(BM_SubmitAccessorKernelWait);

// A range large enough to open a parallel region, with no work per item.
void BM_EmptyParallelRegion(benchmark::State& state) {
  sycl::queue q(sycl::property::queue::in_order{});
  for (auto _ : state) q.parallel_for(sycl::range<2>(256, 256), [](sycl::id<2>) {});
}
BENCHMARK(BM_EmptyParallelRegion)->UseRealTime();

}  // namespace
