// A 2-D 5-point stencil through the runtime against the same per-cell function in a plain OpenMP
// loop, and a STREAM-like triad as the machine's bandwidth reference.
//
// Grid sides: 1024 and 4096 fit in the last-level cache of large server processors (hundreds of
// MiB); 8192 (512 MiB for the stencil's two grids, 768 MiB for the triad's three) just exceeds
// a 512 MiB cache and 16384 (2 GiB, 3 GiB) is well beyond it, so only the larger sides give
// memory bandwidth. Each stencil size has a triad of the same side to compare with.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstddef>
#include <vector>

#include <sycl/sycl.hpp>

namespace {

// The cell (y, x) of a grid of width w, from its four neighbours (interior cells only).
inline float stencil_cell(const float* in, std::size_t y, std::size_t x, std::size_t w) {
  const std::size_t c = y * w + x;
  return 0.5f * in[c] + 0.125f * ((in[c - w] + in[c + w]) + (in[c - 1] + in[c + 1]));
}

struct Grids {
  explicit Grids(std::size_t n) : n(n), in(n * n), out(n * n, 0.0f) {
    for (std::size_t i = 0; i < n * n; ++i) in[i] = static_cast<float>(i % 97);
  }
  std::size_t n;
  std::vector<float> in, out;
};

// The grid sides every stencil and triad runs at.
void grid_sides(benchmark::internal::Benchmark* b) {
  for (int side : {1024, 4096, 8192, 16384}) b->Arg(side);
}

void set_bytes(benchmark::State& state, std::size_t n) {
  // One read and one write of every interior cell per pass.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (n - 2) * (n - 2) * 2 *
                          static_cast<std::int64_t>(sizeof(float)));
}

void BM_StencilPlainOpenMP(benchmark::State& state) {
  Grids g(static_cast<std::size_t>(state.range(0)));
  const std::size_t n = g.n;
  const float* in = g.in.data();
  float* out = g.out.data();
  for (auto _ : state) {
#pragma omp parallel for schedule(static)
    for (std::size_t y = 1; y < n - 1; ++y)
      for (std::size_t x = 1; x < n - 1; ++x) out[y * n + x] = stencil_cell(in, y, x, n);
    benchmark::ClobberMemory();
  }
  set_bytes(state, n);
}
BENCHMARK(BM_StencilPlainOpenMP)->Apply(grid_sides)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same loop with its rows declared SIMD loops, as the runtime runs the innermost dimension.
void BM_StencilPlainOpenMPSimd(benchmark::State& state) {
  Grids g(static_cast<std::size_t>(state.range(0)));
  const std::size_t n = g.n;
  const float* in = g.in.data();
  float* out = g.out.data();
  for (auto _ : state) {
#pragma omp parallel for schedule(static)
    for (std::size_t y = 1; y < n - 1; ++y) {
#pragma omp simd
      for (std::size_t x = 1; x < n - 1; ++x) out[y * n + x] = stencil_cell(in, y, x, n);
    }
    benchmark::ClobberMemory();
  }
  set_bytes(state, n);
}
BENCHMARK(BM_StencilPlainOpenMPSimd)->Apply(grid_sides)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Buffers with use_host_ptr and accessors, as the library's buffer-based operations run.
void BM_StencilRuntimeAccessors(benchmark::State& state) {
  Grids g(static_cast<std::size_t>(state.range(0)));
  const std::size_t n = g.n;
  sycl::queue q(sycl::property::queue::in_order{});
  sycl::buffer<float, 2> bin(g.in.data(), sycl::range<2>(n, n), {sycl::property::buffer::use_host_ptr()});
  sycl::buffer<float, 2> bout(g.out.data(), sycl::range<2>(n, n), {sycl::property::buffer::use_host_ptr()});
  for (auto _ : state) {
    q.submit([&](sycl::handler& h) {
      sycl::accessor in(bin, h, sycl::read_only);
      sycl::accessor out(bout, h, sycl::write_only, sycl::no_init);
      h.parallel_for(sycl::range<2>(n - 2, n - 2), [=](sycl::id<2> i) {
        const std::size_t y = i[0] + 1, x = i[1] + 1;
        out[y][x] = stencil_cell(in.get_pointer(), y, x, n);
      });
    });
    q.wait();
    benchmark::ClobberMemory();
  }
  set_bytes(state, n);
}
BENCHMARK(BM_StencilRuntimeAccessors)->Apply(grid_sides)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Device memory (USM), as the library's device-memory operations run.
void BM_StencilRuntimeUsm(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  sycl::queue q(sycl::property::queue::in_order{});
  Grids g(n);
  float* in = sycl::malloc_device<float>(n * n, q);
  float* out = sycl::malloc_device<float>(n * n, q);
  q.memcpy(in, g.in.data(), n * n * sizeof(float));
  q.memset(out, 0, n * n * sizeof(float));
  for (auto _ : state) {
    q.parallel_for(sycl::range<2>(n - 2, n - 2), [=](sycl::id<2> i) {
      const std::size_t y = i[0] + 1, x = i[1] + 1;
      out[y * n + x] = stencil_cell(in, y, x, n);
    });
    q.wait();
    benchmark::ClobberMemory();
  }
  set_bytes(state, n);
  sycl::free(in, q);
  sycl::free(out, q);
}
BENCHMARK(BM_StencilRuntimeUsm)->Apply(grid_sides)->UseRealTime()->Unit(benchmark::kMicrosecond);

// a = b + s * c over three arrays of side x side floats: the bandwidth reference.
void BM_Triad(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0)) * static_cast<std::size_t>(state.range(0));
  std::vector<float> a(n, 0.0f), b(n, 1.0f), c(n, 2.0f);
  const float s = 3.0f;
  float* pa = a.data();
  const float* pb = b.data();
  const float* pc = c.data();
  for (auto _ : state) {
#pragma omp parallel for schedule(static)
    for (std::size_t i = 0; i < n; ++i) pa[i] = pb[i] + s * pc[i];
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n) * 3 *
                          static_cast<std::int64_t>(sizeof(float)));
}
BENCHMARK(BM_Triad)->Apply(grid_sides)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The same triad as a 1-D range kernel on device memory.
void BM_TriadRuntime(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0)) * static_cast<std::size_t>(state.range(0));
  sycl::queue q(sycl::property::queue::in_order{});
  float* a = sycl::malloc_device<float>(n, q);
  float* b = sycl::malloc_device<float>(n, q);
  float* c = sycl::malloc_device<float>(n, q);
  q.fill(a, 0.0f, n);
  q.fill(b, 1.0f, n);
  q.fill(c, 2.0f, n);
  const float s = 3.0f;
  for (auto _ : state) {
    q.parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) { a[i] = b[i] + s * c[i]; });
    q.wait();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n) * 3 *
                          static_cast<std::int64_t>(sizeof(float)));
  sycl::free(a, q);
  sycl::free(b, q);
  sycl::free(c, q);
}
BENCHMARK(BM_TriadRuntime)->Apply(grid_sides)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
