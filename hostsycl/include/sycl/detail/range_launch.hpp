#pragma once
// Execution of range kernels on the host processor: the index space is cut into a few contiguous
// spans per participant of the launch (see sycl/detail/work_pool.hpp), and each span runs row by
// row with the last dimension innermost, so the per-item call is a simple loop the compiler can
// inline and vectorise. The row loop is compiled with the dynamic vectorisation cost model (as at
// -O3), so that rows of unknown length vectorise with a scalar remainder also at -O2. (A SIMD-loop pragma would not do: an exception thrown by a
// kernel could not leave such a loop.)
#include <atomic>
#include <cstddef>
#include <exception>
#include <type_traits>

#include <sycl/detail/namespace.hpp>
#include <sycl/id.hpp>
#include <sycl/item.hpp>
#include <sycl/detail/work_pool.hpp>
#include <sycl/range.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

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

// Spans per participant: enough for the others to take over a slow or descheduled participant's
// share, few enough that each span is a long vectorised run.
inline constexpr std::size_t range_spans_per_participant = 8;

template <int D, typename Kernel>
void launch_range(const range<D>& r, const Kernel& k) {
  const std::size_t total = r.size();
  if (total == 0) return;
  const std::size_t participants = total < serial_threshold_for<D> ? 1 : launch_participants();
  if (participants == 1) {
    run_span<D>(k, r, 0, total);
    return;
  }
  const std::size_t wanted = participants * range_spans_per_participant;
  const std::size_t spans = wanted < total ? wanted : total;
  // The first item of span s.
  const auto bound = [&](std::size_t s) {
    return static_cast<std::size_t>(static_cast<unsigned __int128>(total) * s / spans);
  };
  piece_claims claims(spans, participants);
  std::atomic<bool> stop{false};
  auto work = [&](std::size_t p) noexcept -> std::exception_ptr {
    try {
      std::size_t s = 0;
      while (!stop.load(std::memory_order_relaxed) && claims.claim(p, s)) run_span<D>(k, r, bound(s), bound(s + 1));
      return nullptr;
    } catch (...) {
      stop.store(true, std::memory_order_relaxed);
      return std::current_exception();
    }
  };
  if (const std::exception_ptr failure = run_on_participants(participants, work)) std::rethrow_exception(failure);
}

HOSTSYCL_NAMESPACE_END  // sycl::detail
