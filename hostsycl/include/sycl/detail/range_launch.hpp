#pragma once
// Execution of range kernels on the host processor: the index space is cut into one contiguous
// span per OpenMP thread, and each span runs row by row with the last dimension innermost, so the
// per-item call is a simple loop the compiler can inline and vectorise. The row loop is compiled
// with the dynamic vectorisation cost model (as at -O3), so that rows of unknown length vectorise
// with a scalar remainder also at -O2. (A SIMD-loop pragma would not do: an exception thrown by a
// kernel could not leave such a loop.)
#include <omp.h>

#include <cstddef>
#include <exception>
#include <type_traits>

#include <sycl/id.hpp>
#include <sycl/item.hpp>
#include <sycl/range.hpp>

namespace sycl::detail {

// Ranges with fewer items run on the calling thread without opening a parallel region. Grid
// kernels (2-D and 3-D) do a cell's worth of work per item, so small grids are cheaper serial
// than a fork and join. One-dimensional kernels are usually over lines, particles or
// triangles, with much more work per item: they go parallel from far fewer items.
inline constexpr std::size_t serial_range_threshold = 16384;
inline constexpr std::size_t serial_range_threshold_1d = 256;

template <int D>
inline constexpr std::size_t serial_threshold_for = D == 1 ? serial_range_threshold_1d : serial_range_threshold;

template <int D, typename Kernel>
inline void invoke_item(const Kernel& k, const id<D>& i, const range<D>& r) {
  if constexpr (std::is_invocable_v<const Kernel&, item<D>>)
    k(item<D>::detail_make(i, r));
  else
    k(i);
}

#if !defined(HOSTSYCL_VECTORIZE)
#if defined(__GNUC__) && !defined(__clang__)
#define HOSTSYCL_VECTORIZE __attribute__((optimize("vect-cost-model=dynamic")))
#else
#define HOSTSYCL_VECTORIZE
#endif
#endif

// Work items of a range kernel are unordered: a dependence between two of them would be a data
// race. The row loops say so, so that grids reached through pointers captured by the kernel do
// not need run-time overlap checks before they vectorise.
// (Clang's equivalent also forces vectorisation and warns wherever a kernel cannot be vectorised,
// so Clang keeps its own run-time checks.)
#if defined(__GNUC__) && !defined(__clang__)
#define HOSTSYCL_INDEPENDENT_ITEMS _Pragma("GCC ivdep")
#else
#define HOSTSYCL_INDEPENDENT_ITEMS
#endif

// Runs the items with linear positions [begin, end) of r.
template <int D, typename Kernel>
HOSTSYCL_VECTORIZE void run_span(const Kernel& k, const range<D>& r, std::size_t begin, std::size_t end) {
  if constexpr (D == 1) {
    HOSTSYCL_INDEPENDENT_ITEMS
    for (std::size_t x = begin; x < end; ++x) invoke_item<1>(k, id<1>(x), r);
  } else {
    const std::size_t width = r[D - 1];
    std::size_t row = begin / width;
    std::size_t x = begin % width;
    std::size_t left = end - begin;
    while (left > 0) {
      const std::size_t x_end = (left < width - x) ? x + left : width;
      if constexpr (D == 2) {
        HOSTSYCL_INDEPENDENT_ITEMS
        for (std::size_t c = x; c < x_end; ++c) invoke_item<2>(k, id<2>(row, c), r);
      } else {
        const std::size_t z = row / r[1];
        const std::size_t y = row % r[1];
        HOSTSYCL_INDEPENDENT_ITEMS
        for (std::size_t c = x; c < x_end; ++c) invoke_item<3>(k, id<3>(z, y, c), r);
      }
      left -= x_end - x;
      x = 0;
      ++row;
    }
  }
}

template <int D, typename Kernel>
void launch_range(const range<D>& r, const Kernel& k) {
  const std::size_t total = r.size();
  if (total == 0) return;
  if (total < serial_threshold_for<D> || omp_in_parallel() || omp_get_max_threads() == 1) {
    run_span<D>(k, r, 0, total);
    return;
  }
  std::exception_ptr failure;
#pragma omp parallel
  {
    const std::size_t threads = static_cast<std::size_t>(omp_get_num_threads());
    const std::size_t t = static_cast<std::size_t>(omp_get_thread_num());
    const std::size_t share = total / threads;
    const std::size_t extra = total % threads;
    const std::size_t begin = t * share + (t < extra ? t : extra);
    const std::size_t end = begin + share + (t < extra ? 1 : 0);
    try {
      run_span<D>(k, r, begin, end);
    } catch (...) {
#pragma omp critical(hostsycl_range_failure)
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace sycl::detail
