// nd-range kernels against range kernels and plain OpenMP loops doing the same arithmetic.
//
// A 9-point stencil over an N x N grid (read from a grid padded by one cell on every side):
//   - PlainOpenMP:       a plain OpenMP loop over the grid (the reference);
//   - RangeKernel:       a range kernel reading the grid;
//   - NdRangeNoBarrier:  the same kernel as an nd-range kernel (square groups of side arg 1), no
//                        barrier;
//   - NdRangeTile:       an nd-range kernel that loads its group's tile (and halo) into local
//                        memory, passes a barrier, and reads the nine cells from the tile.
// BarrierOnly is the executor's own cost of one barrier per item, with next to no arithmetic.
// Arguments: N, then the group side. N = 512 keeps the grids in cache (the costs of the execution
// itself show), N = 2048 does not (the order in which memory is visited shows as well).
// And a light 1-D kernel (y = a x + y) as a range kernel and as nd-range kernels with small groups,
// where per-group costs show most; small 1-D nd-ranges of busier items show from how many items a
// launch gains from the team. Items per second give the cost per work item.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstddef>
#include <vector>

#include <sycl/sycl.hpp>

namespace {

// The 9-point weighted average around (y, x); at(dy, dx) reads the neighbour at that offset.
template <typename At>
inline float nine_point(const At& at) {
  return 0.25f * at(0, 0) + 0.125f * ((at(-1, 0) + at(1, 0)) + (at(0, -1) + at(0, 1))) +
         0.0625f * ((at(-1, -1) + at(-1, 1)) + (at(1, -1) + at(1, 1)));
}

struct Grid {
  explicit Grid(std::size_t n) : n(n), padded((n + 2) * (n + 2)), out(n * n, 0.0f) {
    for (std::size_t i = 0; i < padded.size(); ++i) padded[i] = static_cast<float>(i % 97);
  }
  std::size_t n;
  std::vector<float> padded, out;
};

void set_items(benchmark::State& state, std::size_t items) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(items));
}

void BM_StencilPlainOpenMP(benchmark::State& state) {
  Grid g(static_cast<std::size_t>(state.range(0)));
  const std::size_t n = g.n, w = n + 2;
  const float* in = g.padded.data();
  float* out = g.out.data();
  // The fastest honest loop: rows spread over the team, each row a vector loop (the grids do not
  // overlap, which the compiler cannot see through the pointers).
  for (auto _ : state) {
#pragma omp parallel for schedule(static)
    for (std::size_t y = 0; y < n; ++y) {
      float* row = out + y * n;
#pragma omp simd
      for (std::size_t x = 0; x < n; ++x) {
        const float* c = in + (y + 1) * w + (x + 1);
        row[x] = nine_point([c, w](long dy, long dx) { return c[dy * static_cast<long>(w) + dx]; });
      }
    }
    benchmark::ClobberMemory();
  }
  set_items(state, n * n);
}
BENCHMARK(BM_StencilPlainOpenMP)->Arg(512)->Arg(2048)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_StencilRangeKernel(benchmark::State& state) {
  Grid g(static_cast<std::size_t>(state.range(0)));
  const std::size_t n = g.n, w = n + 2;
  const float* in = g.padded.data();
  float* out = g.out.data();
  sycl::queue q;
  for (auto _ : state) {
    q.parallel_for(sycl::range<2>(n, n), [=](sycl::item<2> it) {
      const float* c = in + (it[0] + 1) * w + (it[1] + 1);
      out[it[0] * n + it[1]] = nine_point([c, w](long dy, long dx) { return c[dy * static_cast<long>(w) + dx]; });
    });
    q.wait();
  }
  set_items(state, n * n);
}
BENCHMARK(BM_StencilRangeKernel)->Arg(512)->Arg(2048)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_StencilNdRangeNoBarrier(benchmark::State& state) {
  Grid g(static_cast<std::size_t>(state.range(0)));
  const std::size_t n = g.n, w = n + 2, side = static_cast<std::size_t>(state.range(1));
  const float* in = g.padded.data();
  float* out = g.out.data();
  sycl::queue q;
  for (auto _ : state) {
    q.parallel_for(sycl::nd_range<2>({n, n}, {side, side}), [=](sycl::nd_item<2> it) {
      const std::size_t y = it.get_global_id(0), x = it.get_global_id(1);
      const float* c = in + (y + 1) * w + (x + 1);
      out[y * n + x] = nine_point([c, w](long dy, long dx) { return c[dy * static_cast<long>(w) + dx]; });
    });
    q.wait();
  }
  set_items(state, n * n);
}
BENCHMARK(BM_StencilNdRangeNoBarrier)
    ->Args({512, 4})
    ->Args({512, 16})
    ->Args({512, 32})
    ->Args({2048, 16})
    ->Args({2048, 32})
    ->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_StencilNdRangeTile(benchmark::State& state) {
  Grid g(static_cast<std::size_t>(state.range(0)));
  const std::size_t n = g.n, w = n + 2, side = static_cast<std::size_t>(state.range(1)), t = side + 2;
  const float* in = g.padded.data();
  float* out = g.out.data();
  sycl::queue q;
  for (auto _ : state) {
    q.submit([&](sycl::handler& cgh) {
      sycl::local_accessor<float, 1> tile(t * t, cgh);
      cgh.parallel_for(sycl::nd_range<2>({n, n}, {side, side}), [=](sycl::nd_item<2> it) {
        const std::size_t ly = it.get_local_id(0), lx = it.get_local_id(1);
        const std::size_t gy = it.get_group(0) * side, gx = it.get_group(1) * side;
        // The item's own cell, and the halo next to it on the group's border (padded coordinates).
        const std::size_t y0 = ly == 0 ? 0 : ly + 1, y1 = ly == side - 1 ? side + 1 : ly + 1;
        const std::size_t x0 = lx == 0 ? 0 : lx + 1, x1 = lx == side - 1 ? side + 1 : lx + 1;
        for (std::size_t ty = y0; ty <= y1; ++ty)
          for (std::size_t tx = x0; tx <= x1; ++tx) tile[ty * t + tx] = in[(gy + ty) * w + gx + tx];
        it.barrier();
        const float* c = &tile[(ly + 1) * t + (lx + 1)];
        out[(gy + ly) * n + gx + lx] =
            nine_point([c, t](long dy, long dx) { return c[dy * static_cast<long>(t) + dx]; });
      });
    });
    q.wait();
  }
  set_items(state, n * n);
}
BENCHMARK(BM_StencilNdRangeTile)->Args({512, 4})->Args({512, 8})->Args({512, 16})->Args({512, 32})->Args({2048, 16})->UseRealTime()->Unit(benchmark::kMicrosecond);

// The executor's own cost of a barrier: a kernel that writes its id, passes one barrier and adds
// its neighbour's id, over a 512 x 512 range in square groups of side arg 0. Without the barrier
// (each item reads what its neighbour's slot last held), the difference between the two is what
// the barrier costs.
template <bool Barrier>
void barrier_only(benchmark::State& state) {
  const std::size_t n = 512, side = static_cast<std::size_t>(state.range(0));
  std::vector<std::size_t> outv(n * n);
  std::size_t* out = outv.data();
  sycl::queue q;
  for (auto _ : state) {
    q.submit([&](sycl::handler& cgh) {
      sycl::local_accessor<std::size_t, 1> ids(side * side, cgh);
      cgh.parallel_for(sycl::nd_range<2>({n, n}, {side, side}), [=](sycl::nd_item<2> it) {
        const std::size_t l = it.get_local_linear_id();
        ids[l] = it.get_global_linear_id();
        if constexpr (Barrier) it.barrier();
        out[it.get_global_linear_id()] = ids[l] + ids[(l + 1) % (side * side)];
      });
    });
    q.wait();
  }
  set_items(state, n * n);
}
void BM_BarrierOnly(benchmark::State& state) { barrier_only<true>(state); }
void BM_BarrierOnlyWithoutBarrier(benchmark::State& state) { barrier_only<false>(state); }
BENCHMARK(BM_BarrierOnly)->Arg(4)->Arg(16)->Arg(32)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarrierOnlyWithoutBarrier)->Arg(4)->Arg(16)->Arg(32)->UseRealTime()->Unit(benchmark::kMicrosecond);

constexpr std::size_t light_items = std::size_t{1} << 24;

void BM_LightRangeKernel(benchmark::State& state) {
  sycl::queue q;
  std::vector<float> xv(light_items, 1.0f), yv(light_items, 2.0f);
  const float* x = xv.data();
  float* y = yv.data();
  for (auto _ : state) {
    q.parallel_for(sycl::range<1>(light_items), [=](sycl::id<1> i) { y[i] = 0.5f * x[i] + y[i]; });
    q.wait();
  }
  set_items(state, light_items);
}
BENCHMARK(BM_LightRangeKernel)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_LightNdRangeKernel(benchmark::State& state) {
  sycl::queue q;
  std::vector<float> xv(light_items, 1.0f), yv(light_items, 2.0f);
  const float* x = xv.data();
  float* y = yv.data();
  const std::size_t local = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    q.parallel_for(sycl::nd_range<1>(light_items, local), [=](sycl::nd_item<1> it) {
      const std::size_t i = it.get_global_id(0);
      y[i] = 0.5f * x[i] + y[i];
    });
    q.wait();
  }
  set_items(state, light_items);
}
BENCHMARK(BM_LightNdRangeKernel)->Arg(4)->Arg(16)->Arg(128)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Small one-dimensional nd-ranges (groups of 4) whose items do some work each, like a particle
// step: where a launch starts to gain from a parallel region. Arg: items.
void BM_Small1DNdRange(benchmark::State& state) {
  const std::size_t items = static_cast<std::size_t>(state.range(0));
  std::vector<float> v(items, 1.0f);
  float* p = v.data();
  sycl::queue q;
  for (auto _ : state) {
    q.parallel_for(sycl::nd_range<1>(items, 4), [=](sycl::nd_item<1> it) {
      const std::size_t i = it.get_global_id(0);
      float x = p[i];
      for (int k = 0; k < 64; ++k) x = x * 0.999f + 0.001f;
      p[i] = x;
    });
    q.wait();
  }
  set_items(state, items);
}
BENCHMARK(BM_Small1DNdRange)->RangeMultiplier(4)->Range(16, 16384)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
