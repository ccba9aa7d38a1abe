#pragma once
// Execution of nd-range kernels on the host processor.
//
// The work-groups, in the order of their linear ids, are cut into chunks of consecutive groups;
// the participants of the launch (see sycl/detail/work_pool.hpp) take chunks one after another,
// and each runs one work-group at a time. Every thread copies the kernel once (binding its local accessors to the thread's scratch)
// and hands the executor (sycl/detail/fiber.hpp) a loop over its groups and items. That loop is a
// template instantiated with the kernel, so a barrier-free kernel costs one inlined call per item.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <utility>
#include <vector>

#include <sycl/detail/fiber.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/detail/nd_geometry.hpp>
#include <sycl/detail/work_pool.hpp>
#include <sycl/exception.hpp>
#include <sycl/handler.hpp>
#include <sycl/id.hpp>
#include <sycl/nd_item.hpp>
#include <sycl/nd_range.hpp>
#include <sycl/range.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

#if defined(__GNUC__) && !defined(__clang__)
#define HOSTSYCL_ND_VECTORIZE __attribute__((optimize("unswitch-loops", "vect-cost-model=dynamic")))
#else
#define HOSTSYCL_ND_VECTORIZE
#endif

// Launches with fewer items run on the calling thread without opening a parallel region. As for
// range kernels, a one-dimensional launch (particles, triangles: more work per item) pays for a
// parallel region from far fewer items than a grid does.
inline constexpr std::size_t nd_serial_threshold = 16384;
inline constexpr std::size_t nd_serial_threshold_1d = 256;
template <int D>
inline constexpr std::size_t nd_serial_threshold_for = D == 1 ? nd_serial_threshold_1d : nd_serial_threshold;

// Rejects an nd-range the device cannot run: errc::nd_range for a zero local extent, a global
// range that is not a multiple of the local range, or more items per group than the device's
// max_work_group_size; errc::memory_allocation when the local accessors need more than the
// device's local_mem_size.
template <int D>
void check_nd_range(const handler& cgh, const nd_range<D>& r) {
  const device_config& c = cgh.detail_device().detail_impl().config;
  const range<D> g = r.get_global_range();
  const range<D> l = r.get_local_range();
  std::size_t items = 1;
  for (int d = 0; d < D; ++d) {
    if (l[d] == 0)
      throw exception(make_error_code(errc::nd_range), "nd_range: the local range has a zero extent");
    if (g[d] % l[d] != 0)
      throw exception(make_error_code(errc::nd_range),
                      "nd_range: the global range is not a multiple of the local range");
    if (__builtin_mul_overflow(items, l[d], &items)) items = SIZE_MAX;
  }
  if (items > c.max_work_group_size)
    throw exception(make_error_code(errc::nd_range),
                    "nd_range: the work-group size exceeds the device's max_work_group_size");
  if (cgh.detail_local_size() > c.local_mem_size)
    throw exception(make_error_code(errc::memory_allocation),
                    "local accessors need more than the device's local_mem_size");
}

// Items per sub-group: the largest of the device's sub-group sizes that fits in the work-group,
// or the whole work-group when none does.
inline std::size_t pick_sub_group_size(const device_config& c, std::size_t group_items) {
  std::size_t best = 0;
  for (std::size_t s : c.sub_group_sizes)
    if (s != 0 && s <= group_items && s > best) best = s;
  return best == 0 ? group_items : best;
}

struct nd_schedule {
  std::size_t groups = 0;  // work-groups of the launch
  std::size_t chunk = 1;   // consecutive groups per chunk
  std::size_t chunks = 0;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};  // a thread failed: the others take no further chunks
};

// Division by a band's local range L (2 <= L < 2^32) of positions below 2^32, exact, by one
// multiplication with the rounded-up reciprocal ceil(2^64 / L).
struct band_divider {
  std::uint64_t m;
  explicit band_divider(std::size_t l) : m(~std::uint64_t{0} / l + 1) {}
  std::size_t quotient(std::size_t x) const {
    return static_cast<std::size_t>((static_cast<unsigned __int128>(x) * m) >> 64);
  }
  // Whether the bands of a launch with local range l and global range g (in that dimension)
  // can use it.
  static bool fits(std::size_t l, std::size_t g) { return l >= 2 && l < (std::size_t{1} << 32) && g < (std::size_t{1} << 32); }
};

// One thread's part of a launch. Body is called with each nd_item; begin_chunk(c) and
// end_chunk(c) bracket the groups of chunk c.
//
// Items run one at a time, each to its end (or to a barrier, see sycl/detail/fiber.hpp). In group
// order a group's items run in the order of their linear local ids, one group after another. In
// band order (1-D and 2-D launches that allow it), the groups of a chunk that share their group
// ids but the last are a band, and the band's items run row by row across all its groups, so that
// the innermost loop is one long counted loop over the band's width, as a range kernel's row is.
// Which item of a group runs first does not change: when an item reaches a barrier, every item of
// its group before it has run to its end and none after it has started, as in group order; that
// group then completes in fiber mode and the rest of the band completes group by group.
template <int D, typename Body>
struct nd_worker {
  Body* body;
  nd_geometry<D> geo;
  nd_schedule* sched;
  bool banded = false;  // band order (else group order)
  id<D> group{};
  id<D> base{};  // global id of the group's first item

  // Local ids by linear id, made on the first fiber-mode item (spares a division per item).
  std::vector<id<D>> local_ids;

  // In band order: position of the running item along the band's last dimension (in local-range
  // units: group id * local range + local id), and whether group and base still have to be
  // found from it for the group that entered fiber mode.
  std::size_t cursor = 0;
  bool locate_pending = false;

  void locate_group() {
    locate_pending = false;
    group[D - 1] = cursor / geo.local[D - 1];
    base[D - 1] = group[D - 1] * geo.local[D - 1] + geo.offset[D - 1];
  }

  // An item's fiber (see nd_worker_hooks::run_item): the kernel is called from the fiber's own
  // first frame, so after a barrier the item returns through no frame but the kernel's.
  [[noreturn]] static void run_item(void* self, std::size_t l) {
    auto& w = *static_cast<nd_worker*>(self);
    std::exception_ptr error;
    try {
      if (w.locate_pending) [[unlikely]] w.locate_group();
      if constexpr (D == 1) {
        (*w.body)(nd_item<1>(&w.geo, id<1>(w.base[0] + l), id<1>(l), w.group, l));
      } else {
        if (w.local_ids.empty()) [[unlikely]] {
          w.local_ids.resize(w.geo.group_items);
          for (std::size_t k = 0; k < w.geo.group_items; ++k) w.local_ids[k] = delinearize(k, w.geo.local);
        }
        const id<D> local = w.local_ids[l];
        (*w.body)(nd_item<D>(&w.geo, w.base + local, local, w.group, l));
      }
    } catch (...) {
      error = std::current_exception();
    }
    nd_item_finish(w.geo.exec, l, &error);
    nd_switch_now(w.geo.exec);
    __builtin_unreachable();
  }

  static void run_loop(void* self, nd_exec_view* ex) {
    auto& w = *static_cast<nd_worker*>(self);
    w.geo.exec = ex;
    nd_schedule& s = *w.sched;
    while (!s.stop.load(std::memory_order_relaxed)) {
      const std::size_t c = s.next.fetch_add(1, std::memory_order_relaxed);
      if (c >= s.chunks) return;
      const std::size_t g0 = c * s.chunk;
      const std::size_t g1 = s.groups - g0 < s.chunk ? s.groups : g0 + s.chunk;
      w.body->begin_chunk(c);
      w.group = delinearize(g0, w.geo.groups);
      if constexpr (D <= 2) {
        if (w.banded) {
          for (std::size_t g = g0; g < g1;) {
            // The band: from group g to the end of its row of groups or of the chunk.
            const std::size_t row_end = g - w.group[D - 1] + w.geo.groups[D - 1];
            const std::size_t g_end = row_end < g1 ? row_end : g1;
            w.run_band(ex, w.group[D - 1], w.group[D - 1] + (g_end - g));
            g = g_end;
            if (g < g1) w.group = delinearize(g, w.geo.groups);
          }
          w.body->end_chunk(c);
          continue;
        }
      }
      // Group ids advance like an odometer (last dimension fastest) instead of being divided out.
      for (std::size_t g = g0; g < g1; ++g) {
        w.run_group(ex, 0);
        for (int d = D - 1; d >= 0; --d) {
          if (++w.group[d] < w.geo.groups[d]) break;
          w.group[d] = 0;
        }
      }
      w.body->end_chunk(c);
    }
  }

  // The items of the current group from linear local id `first` (a multiple of the last
  // dimension's local range) on, in the order of their linear local ids. When an item reached a
  // barrier, the group went on in fiber mode: the item on this stack has just returned, so it waits
  // for the others and the group is complete.
  // For a kernel that calls nothing opaque (so reaches no barrier), fiber_mode cannot change
  // within a row: the check moves out of the row loop (loop unswitching), which then vectorises
  // like a range kernel's row.
  HOSTSYCL_ND_VECTORIZE void run_group(nd_exec_view* ex, std::size_t first) {
    for (int d = 0; d < D; ++d) base[d] = group[d] * geo.local[d] + geo.offset[d];
    const range<D> L = geo.local;
    if constexpr (D == 1) {
      for (std::size_t x = first; x < L[0]; ++x) {
        (*body)(nd_item<1>(&geo, id<1>(base[0] + x), id<1>(x), group, x));
        if (ex->fiber_mode) return nd_runner_item_done(ex);
      }
    } else if constexpr (D == 2) {
      std::size_t l = first;
      for (std::size_t y = first / L[1]; y < L[0]; ++y)
        for (std::size_t x = 0; x < L[1]; ++x, ++l) {
          (*body)(nd_item<2>(&geo, id<2>(base[0] + y, base[1] + x), id<2>(y, x), group, l));
          if (ex->fiber_mode) return nd_runner_item_done(ex);
        }
    } else {
      std::size_t l = 0;
      for (std::size_t z = 0; z < L[0]; ++z)
        for (std::size_t y = 0; y < L[1]; ++y)
          for (std::size_t x = 0; x < L[2]; ++x, ++l) {
            (*body)(nd_item<3>(&geo, id<3>(base[0] + z, base[1] + y, base[2] + x), id<3>(z, y, x), group, l));
            if (ex->fiber_mode) return nd_runner_item_done(ex);
          }
    }
  }

  // The band of groups [gx0, gx1) along the last dimension (the other group ids are those of
  // `group`), in band order. Each item's group and local ids are divided out of its position with
  // a multiplication, which the compiler drops for a kernel that does not read them; so does it
  // with the position stored for locate_group, leaving a loop like a range kernel's row.
  HOSTSYCL_ND_VECTORIZE void run_band(nd_exec_view* ex, std::size_t gx0, std::size_t gx1) {
    const std::size_t L = geo.local[D - 1];
    const std::size_t off = geo.offset[D - 1];
    const band_divider div(L);
    if constexpr (D == 1) {
      const std::size_t end = gx1 * L;
      for (std::size_t x = gx0 * L; x < end;) {
        locate_pending = true;
        for (; x < end; ++x) {
          cursor = x;
          const std::size_t gx = div.quotient(x), lx = x - gx * L;
          (*body)(nd_item<1>(&geo, id<1>(x + off), id<1>(lx), id<1>(gx), lx));
          if (ex->fiber_mode) [[unlikely]] break;
        }
        if (x < end) {
          // The item's group ran in fiber mode; the groups after it have not started.
          nd_runner_item_done(ex);
          x = (div.quotient(x) + 1) * L;
        }
      }
      locate_pending = false;
    } else {
      const std::size_t L0 = geo.local[0];
      const std::size_t gy = group[0];
      base[0] = gy * L0 + geo.offset[0];
      locate_pending = true;
      for (std::size_t ly = 0; ly < L0; ++ly) {
        const std::size_t row = base[0] + ly;
        for (std::size_t x = gx0 * L; x < gx1 * L; ++x) {
          cursor = x;
          const std::size_t gx = div.quotient(x), lx = x - gx * L;
          (*body)(nd_item<2>(&geo, id<2>(row, x + off), id<2>(ly, lx), id<2>(gy, gx), ly * L + lx));
          if (ex->fiber_mode) [[unlikely]] return finish_band(ex, gx0, gx1, ly, gx);
        }
      }
      locate_pending = false;
    }
  }

  // Group gf of the band reached a barrier in row ly: it completes in fiber mode, then every other
  // group of the band completes in group order from its first row not yet run.
  void finish_band(nd_exec_view* ex, std::size_t gx0, std::size_t gx1, std::size_t ly, std::size_t gf) {
    nd_runner_item_done(ex);
    locate_pending = false;
    const std::size_t L = geo.local[1];
    for (std::size_t gx = gx0; gx < gx1; ++gx) {
      if (gx == gf) continue;
      group[1] = gx;
      run_group(ex, (gx < gf ? ly + 1 : ly) * L);
    }
  }
};

// Bodies that let items of different groups interleave (each item still runs to its end or to a
// barrier before the next starts) say so with `static constexpr bool any_item_order = true`.
template <typename Body>
constexpr bool allows_band_order() {
  if constexpr (requires { Body::any_item_order; }) return Body::any_item_order;
  else return false;
}

// Runs an nd-range launch. make_body() is called once on every thread, while the thread's local
// scratch is the binding arena, and returns that thread's Body (holding its copy of the kernel).
// chunk_groups fixes the groups per chunk (0: chosen from the team size).
template <int D, typename MakeBody>
void nd_execute(handler& cgh, const nd_range<D>& r, std::size_t chunk_groups, const MakeBody& make_body) {
  check_nd_range(cgh, r);
  const device_config& c = cgh.detail_device().detail_impl().config;
  nd_geometry<D> geo;
  geo.global = r.get_global_range();
  geo.local = r.get_local_range();
  geo.groups = r.get_group_range();
  geo.offset = r.get_offset();
  geo.group_items = geo.local.size();
  geo.sub_group_size = pick_sub_group_size(c, geo.group_items);

  nd_schedule sched;
  sched.groups = geo.groups.size();
  if (sched.groups == 0) return;
  const std::size_t items = geo.global.size();
  const std::size_t threads = items < nd_serial_threshold_for<D> ? 1 : launch_participants();
  sched.chunk = chunk_groups != 0 ? chunk_groups : (sched.groups / (threads * 8) > 0 ? sched.groups / (threads * 8) : 1);
  sched.chunks = (sched.groups + sched.chunk - 1) / sched.chunk;
  const std::size_t local_bytes = cgh.detail_local_size();
  const std::size_t local_align = cgh.detail_local_align();

  auto work = [&]() noexcept -> std::exception_ptr {
    try {
      nd_set_binding_arena(nd_local_scratch(local_bytes, local_align));
      struct unbind {
        ~unbind() { nd_set_binding_arena(nullptr); }
      } guard;
      auto body = make_body();
      nd_set_binding_arena(nullptr);
      using body_t = decltype(body);
      // Band order only where no work-group local memory is shared by the items of a group.
      const bool banded = allows_band_order<body_t>() && local_bytes == 0 &&
                          band_divider::fits(geo.local[D - 1], geo.global[D - 1]);
      nd_worker<D, body_t> w{&body, geo, &sched, banded, {}, {}, {}, 0, false};
      nd_worker_hooks hooks;
      hooks.self = &w;
      hooks.run_loop = &nd_worker<D, body_t>::run_loop;
      hooks.run_item = &nd_worker<D, body_t>::run_item;
      hooks.group_items = geo.group_items;
      hooks.sub_group_size = geo.sub_group_size;
      return nd_run_worker(hooks);
    } catch (...) {
      return std::current_exception();
    }
  };

  auto participant = [&](std::size_t) noexcept {
    std::exception_ptr e = work();
    if (e) sched.stop.store(true, std::memory_order_relaxed);  // the others take no further chunks
    return e;
  };
  const std::exception_ptr failure = run_on_participants(threads, participant);
  if (failure) std::rethrow_exception(failure);
}

template <typename Kernel, int D>
struct nd_plain_body {
  static constexpr bool any_item_order = true;
  Kernel k;
  void operator()(const nd_item<D>& it) { k(it); }
  void begin_chunk(std::size_t) {}
  void end_chunk(std::size_t) {}
};

template <int D, typename Kernel>
void launch_nd_range(handler& cgh, const nd_range<D>& r, const Kernel& k) {
  nd_execute(cgh, r, 0, [&k] { return nd_plain_body<Kernel, D>{k}; });
}

HOSTSYCL_NAMESPACE_END  // sycl::detail
