// nd-range kernels: ids and ranges, barriers and work-group local memory, sub-groups, errors.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <sycl/sycl.hpp>

#include "control_fixture.hpp"

namespace {

// Runs cg on q and returns the error code of the first exception it raises, synchronously or
// through the queue's asynchronous handler (errc::success when there is none).
template <typename CG>
sycl::errc submit_error(CG cg) {
  std::vector<std::exception_ptr> errors;
  sycl::queue q([&](sycl::exception_list l) {
    for (auto& e : l) errors.push_back(e);
  });
  try {
    q.submit(cg);
    q.wait_and_throw();
  } catch (const sycl::exception& e) {
    return static_cast<sycl::errc>(e.code().value());
  }
  if (errors.empty()) return sycl::errc::success;
  try {
    std::rethrow_exception(errors.front());
  } catch (const sycl::exception& e) {
    return static_cast<sycl::errc>(e.code().value());
  } catch (...) {
    return sycl::errc::runtime;
  }
}

class NdKernel : public RuntimeTest {};

// Opaque to the compiler, so that the arrays they fill and read live on the item's stack.
[[gnu::noinline]] void fill_words(std::uint32_t* p, std::size_t n, std::uint32_t seed) {
  for (std::size_t k = 0; k < n; ++k) p[k] = seed * 2654435761u + static_cast<std::uint32_t>(k);
}
[[gnu::noinline]] std::uint64_t sum_words(const std::uint32_t* p, std::size_t n) {
  std::uint64_t s = 0;
  for (std::size_t k = 0; k < n; ++k) s += p[k];
  return s;
}
// Several frames with a few KiB each, the last of which throws.
[[gnu::noinline]] void throw_from(int depth) {
  std::uint32_t scratch[512];
  fill_words(scratch, 512, static_cast<std::uint32_t>(depth));
  if (depth == 0) throw sycl::exception(sycl::make_error_code(sycl::errc::kernel), "deep");
  throw_from(depth - 1);
  if (sum_words(scratch, 512) == 0) std::abort();  // keeps the frame from being a tail call
}

// v clamped to [0, n - 1].
long clamp_index(long v, long n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }

// Every item of a 2-D launch (large enough to run on the whole team) sees ids and ranges that fit
// together, and every global id is visited once.
TEST_F(NdKernel, IdsAndRangesOf2DRange) {
  const sycl::range<2> global(96, 256), local(8, 16);
  const std::size_t n = global.size();
  std::vector<int> visits(n, 0);
  std::vector<int> bad(n, 0);
  {
    sycl::queue q;
    int* v = visits.data();
    int* b = bad.data();
    q.parallel_for(sycl::nd_range<2>(global, local), [=](sycl::nd_item<2> it) {
      const sycl::group<2> g = it.get_group();
      const std::size_t lin = it.get_global_linear_id();
      bool ok = it.get_global_range() == global && it.get_local_range() == local &&
                it.get_group_range() == sycl::range<2>(12, 16) && g.get_group_range() == it.get_group_range();
      for (int d = 0; d < 2; ++d) {
        ok = ok && it.get_global_id(d) == it.get_group(d) * local[d] + it.get_local_id(d);
        ok = ok && g.get_group_id(d) == it.get_group(d) && g.get_local_id(d) == it.get_local_id(d);
        ok = ok && it.get_local_id(d) < local[d];
      }
      ok = ok && lin == it.get_global_id(0) * global[1] + it.get_global_id(1);
      ok = ok && it.get_local_linear_id() == it.get_local_id(0) * local[1] + it.get_local_id(1);
      ok = ok && g.get_local_linear_id() == it.get_local_linear_id();
      ok = ok && it.get_group_linear_id() == it.get_group(0) * 16 + it.get_group(1);
      ok = ok && g.get_group_linear_id() == it.get_group_linear_id();
      ok = ok && g.leader() == (it.get_local_linear_id() == 0);
      ok = ok && g.get_local_linear_range() == 128 && g.get_group_linear_range() == 192;
      __atomic_fetch_add(&v[lin], 1, __ATOMIC_RELAXED);
      if (!ok) b[lin] = 1;
    });
    q.wait_and_throw();
  }
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(visits[i], 1) << "global linear id " << i;
    ASSERT_EQ(bad[i], 0) << "global linear id " << i;
  }
}

// A 2-D stencil through a tile with a halo: every item loads its own cell of the tile (the items on
// the group's border also the halo cells next to them), and after the barrier sums the nine tile
// cells around its own. Without the barrier an item would read neighbours' cells that the later
// items of its group have not written yet (scratch left over from the previous group).
TEST_F(NdKernel, TileIsCompleteAfterBarrier) {
  constexpr long N = 64, B = 16, T = B + 2;
  std::vector<float> src(N * N), dst(N * N, -1.0f);
  for (long i = 0; i < N * N; ++i) src[i] = static_cast<float>((i * 7919) % 1000);
  {
    sycl::queue q;
    sycl::buffer<float, 2> in(src.data(), sycl::range<2>(N, N));
    sycl::buffer<float, 2> out(dst.data(), sycl::range<2>(N, N));
    q.submit([&](sycl::handler& cgh) {
      sycl::accessor a(in, cgh, sycl::read_only);
      sycl::accessor o(out, cgh, sycl::write_only);
      sycl::local_accessor<float, 2> tile(sycl::range<2>(T, T), cgh);
      cgh.parallel_for(sycl::nd_range<2>({N, N}, {B, B}), [=](sycl::nd_item<2> it) {
        const long ly = static_cast<long>(it.get_local_id(0)), lx = static_cast<long>(it.get_local_id(1));
        const long gy = static_cast<long>(it.get_group(0)) * B - 1, gx = static_cast<long>(it.get_group(1)) * B - 1;
        for (long ty = ly == 0 ? 0 : ly + 1; ty <= (ly == B - 1 ? B + 1 : ly + 1); ++ty)
          for (long tx = lx == 0 ? 0 : lx + 1; tx <= (lx == B - 1 ? B + 1 : lx + 1); ++tx)
            tile[ty][tx] = a[clamp_index(gy + ty, N)][clamp_index(gx + tx, N)];
        it.barrier();
        float s = 0.0f;
        for (long dy = 0; dy < 3; ++dy)
          for (long dx = 0; dx < 3; ++dx) s += tile[ly + dy][lx + dx];
        o[it.get_global_id()] = s;
      });
    });
  }
  auto at = [&](long y, long x) { return src[clamp_index(y, N) * N + clamp_index(x, N)]; };
  for (long y = 0; y < N; ++y)
    for (long x = 0; x < N; ++x) {
      float s = 0.0f;
      for (long dy = 0; dy < 3; ++dy)
        for (long dx = 0; dx < 3; ++dx) s += at(y + dy - 1, x + dx - 1);
      ASSERT_EQ(dst[y * N + x], s) << "cell " << y << "," << x;
    }
}

// Several barriers in a row: each phase reverses the tile written by the previous one, so an item
// that ran ahead of a barrier would see another phase's values. Groups of 1, 3 and 64 items.
TEST_F(NdKernel, RepeatedBarriersKeepPhasesApart) {
  for (std::size_t L : {1u, 3u, 64u}) {
    const std::size_t n = L * 40;
    std::vector<std::uint32_t> out(n, 0);
    sycl::queue q;
    std::uint32_t* o = out.data();
    q.submit([&](sycl::handler& cgh) {
      sycl::local_accessor<std::uint32_t, 1> tile(L, cgh);
      cgh.parallel_for(sycl::nd_range<1>(n, L), [=](sycl::nd_item<1> it) {
        const std::size_t l = it.get_local_id(0);
        std::uint32_t v = static_cast<std::uint32_t>(it.get_global_id(0));
        for (int phase = 0; phase < 4; ++phase) {
          tile[l] = v * 3 + static_cast<std::uint32_t>(phase);
          sycl::group_barrier(it.get_group());
          v = tile[L - 1 - l];
          it.barrier();
        }
        o[it.get_global_id(0)] = v;
      });
    });
    q.wait_and_throw();
    for (std::size_t g = 0; g < n; ++g) {
      const std::size_t base = g - g % L, l = g % L;
      std::uint32_t v = static_cast<std::uint32_t>(g);
      std::uint32_t partner = static_cast<std::uint32_t>(base + (L - 1 - l));
      // After an even number of reversals each item holds a value derived from its own id.
      std::uint32_t mine = v, other = partner;
      for (int phase = 0; phase < 4; ++phase) {
        const std::uint32_t m = other * 3 + static_cast<std::uint32_t>(phase);
        const std::uint32_t t = mine * 3 + static_cast<std::uint32_t>(phase);
        mine = m;
        other = t;
      }
      ASSERT_EQ(out[g], mine) << "L " << L << " item " << g;
    }
  }
}

// Items that return before the barrier no longer take part in it: the others still pass it (and
// the first barrier being reached by an item other than the first is handled).
TEST_F(NdKernel, ItemsThatReturnDoNotHoldTheBarrier) {
  constexpr std::size_t L = 8, n = 64;
  std::vector<int> out(n, -1);
  sycl::queue q;
  int* o = out.data();
  q.submit([&](sycl::handler& cgh) {
    sycl::local_accessor<int, 1> tile(L, cgh);
    cgh.parallel_for(sycl::nd_range<1>(n, L), [=](sycl::nd_item<1> it) {
      const std::size_t l = it.get_local_id(0);
      if (l < 3) return;
      tile[l] = static_cast<int>(it.get_global_id(0));
      it.barrier();
      o[it.get_global_id(0)] = tile[3 + (L - 1 - l)];
    });
  });
  q.wait_and_throw();
  for (std::size_t g = 0; g < n; ++g) {
    const std::size_t l = g % L;
    ASSERT_EQ(out[g], l < 3 ? -1 : static_cast<int>(g - l + 3 + (L - 1 - l))) << g;
  }
}

// Without local memory, the items of neighbouring groups run interleaved row by row; a group
// that reaches a barrier part-way (its first row, or its first items in 1-D, return early) must
// still see its items pass the barrier together, every other group must finish exactly once,
// and every item must see its own ids. Only groups 1, 4, 7, ... pass the barrier. The barrier
// orders plain global-memory writes: each item reads the value its right-hand neighbour in the
// group (which runs after it) wrote before the barrier.
TEST_F(NdKernel, BarrierInSomeGroupsOfInterleavedGroups) {
  struct Case {
    sycl::range<2> global, local;
  };
  // 1-D launches are the 2-D ones with a single row.
  for (const Case& c : {Case{{8, 96}, {4, 8}}, Case{{1, 512}, {1, 8}}, Case{{6, 40}, {3, 4}}}) {
    const std::size_t n = c.global.size(), W = c.global[1], L0 = c.local[0], L1 = c.local[1];
    std::vector<long> data(n, -1), out(n, -1);
    std::vector<int> visits(n, 0), bad(n, 0);
    long* d = data.data();
    long* o = out.data();
    int* v = visits.data();
    int* b = bad.data();
    auto kernel_body = [=](std::size_t gy, std::size_t gx, std::size_t ly, std::size_t lx, std::size_t lin,
                           std::size_t grp, bool ids_ok, auto barrier) {
      const std::size_t g = gy * W + gx;
      v[g] += 1;
      if (!ids_ok || gy / L0 * (W / L1) + gx / L1 != grp || gy % L0 != ly || gx % L1 != lx ||
          lin != ly * L1 + lx)
        b[g] = 1;
      d[g] = static_cast<long>(g) * 7;
      if ((gx / L1) % 3 != 1) return;
      if (L0 > 1 ? ly == 0 : lx < 2) return;  // these items return before the group's barrier
      barrier();
      const std::size_t right = gy * W + (gx - lx) + (lx + 1 == L1 ? (L0 > 1 ? 0 : 2) : lx + 1);
      o[g] = d[right];
    };
    sycl::queue q;
    if (L0 == 1) {
      q.parallel_for(sycl::nd_range<1>(W, L1), [=](sycl::nd_item<1> it) {
        kernel_body(0, it.get_global_id(0), 0, it.get_local_id(0), it.get_local_linear_id(),
                    it.get_group_linear_id(), it.get_group(0) * L1 + it.get_local_id(0) == it.get_global_id(0),
                    [&] { it.barrier(); });
      });
    } else {
      q.parallel_for(sycl::nd_range<2>(c.global, c.local), [=](sycl::nd_item<2> it) {
        const bool ok = it.get_group(0) * L0 + it.get_local_id(0) == it.get_global_id(0) &&
                        it.get_group(1) * L1 + it.get_local_id(1) == it.get_global_id(1);
        kernel_body(it.get_global_id(0), it.get_global_id(1), it.get_local_id(0), it.get_local_id(1),
                    it.get_local_linear_id(), it.get_group_linear_id(), ok,
                    [&] { sycl::group_barrier(it.get_group()); });
      });
    }
    q.wait_and_throw();
    for (std::size_t g = 0; g < n; ++g) {
      const std::size_t gy = g / W, gx = g % W, ly = gy % L0, lx = gx % L1;
      ASSERT_EQ(visits[g], 1) << "item " << g << " of " << c.global[0] << "x" << W;
      ASSERT_EQ(bad[g], 0) << "item " << g << " of " << c.global[0] << "x" << W;
      const bool passes = (gx / L1) % 3 == 1 && !(L0 > 1 ? ly == 0 : lx < 2);
      const std::size_t right = gy * W + (gx - lx) + (lx + 1 == L1 ? (L0 > 1 ? 0 : 2) : lx + 1);
      ASSERT_EQ(out[g], passes ? static_cast<long>(right) * 7 : -1) << "item " << g << " of " << c.global[0] << "x" << W;
    }
  }
}

struct alignas(256) Particle {
  float pos[2];
  float water;
  std::uint32_t id;
};

// A 256-byte-aligned record in local memory, after a small block that would misalign it: every
// slot starts on a 256-byte boundary, and records survive the barrier.
TEST_F(NdKernel, OverAlignedLocalRecord) {
  constexpr std::size_t L = 4, n = 4 * 64;
  std::vector<std::uint32_t> out(n, 0);
  std::vector<int> misaligned(1, 0);
  sycl::queue q;
  std::uint32_t* o = out.data();
  int* mis = misaligned.data();
  q.submit([&](sycl::handler& cgh) {
    sycl::local_accessor<char, 1> pad(3, cgh);
    sycl::local_accessor<Particle, 1> slots(L, cgh);
    cgh.parallel_for(sycl::nd_range<1>(n, L), [=](sycl::nd_item<1> it) {
      const std::size_t l = it.get_local_id(0);
      Particle& p = slots[l];
      if (reinterpret_cast<std::uintptr_t>(&p) % 256 != 0) __atomic_store_n(mis, 1, __ATOMIC_RELAXED);
      pad[l % 3] = 'x';
      p.id = static_cast<std::uint32_t>(it.get_global_id(0));
      p.water = 0.5f;
      sycl::group_barrier(it.get_group());
      o[it.get_global_id(0)] = slots[(l + 1) % L].id;
    });
  });
  q.wait_and_throw();
  EXPECT_EQ(misaligned[0], 0);
  for (std::size_t g = 0; g < n; ++g) ASSERT_EQ(out[g], g - g % L + (g % L + 1) % L) << g;
}

// Sub-groups are consecutive slices of the work-group of the largest listed size that fits; a
// sub-group barrier orders the items of one slice only.
TEST_F(NdKernel, SubGroupsAreSlicesOfTheListedSize) {
  auto cfg = hostsycl::control::host_device_config();
  cfg.sub_group_sizes = {4, 8, 16};
  hostsycl::control::set_devices({cfg});
  constexpr std::size_t L = 12, n = 48;
  struct seen {
    std::uint32_t group, local, range, max_range, groups, partner;
  };
  std::vector<seen> out(n);
  sycl::queue q;
  seen* o = out.data();
  q.submit([&](sycl::handler& cgh) {
    sycl::local_accessor<std::uint32_t, 1> tile(L, cgh);
    cgh.parallel_for(sycl::nd_range<1>(n, L), [=](sycl::nd_item<1> it) {
      const sycl::sub_group sg = it.get_sub_group();
      const std::size_t l = it.get_local_id(0);
      tile[l] = static_cast<std::uint32_t>(it.get_global_id(0));
      sycl::group_barrier(sg);
      const std::size_t first = l - sg.get_local_id()[0];
      const std::size_t partner = first + sg.get_local_range()[0] - 1 - sg.get_local_id()[0];
      o[it.get_global_id(0)] = {sg.get_group_linear_id(), sg.get_local_linear_id(),
                                static_cast<std::uint32_t>(sg.get_local_range()[0]),
                                static_cast<std::uint32_t>(sg.get_max_local_range()[0]),
                                sg.get_group_linear_range(), tile[partner]};
    });
  });
  q.wait_and_throw();
  for (std::size_t g = 0; g < n; ++g) {
    const std::size_t l = g % L;
    const bool first_slice = l < 8;
    const std::size_t range = first_slice ? 8 : 4, first = first_slice ? 0 : 8;
    ASSERT_EQ(out[g].group, first_slice ? 0u : 1u) << g;
    ASSERT_EQ(out[g].local, l - first) << g;
    ASSERT_EQ(out[g].range, range) << g;
    ASSERT_EQ(out[g].max_range, 8u) << g;
    ASSERT_EQ(out[g].groups, 2u) << g;
    ASSERT_EQ(out[g].partner, g - l + first + range - 1 - (l - first)) << g;
  }
}

// Items that wait at barriers of different scopes that can never all be passed (item 0 at the
// work-group barrier, item 1 of its sub-group at the sub-group barrier) make the launch fail
// instead of hanging.
TEST_F(NdKernel, MismatchedBarriersAreReported) {
  auto cfg = hostsycl::control::host_device_config();
  cfg.sub_group_sizes = {2};
  hostsycl::control::set_devices({cfg});
  const sycl::errc e = submit_error([&](sycl::handler& cgh) {
    cgh.parallel_for(sycl::nd_range<1>(16, 4), [](sycl::nd_item<1> it) {
      if (it.get_local_id(0) == 0)
        it.barrier();
      else
        sycl::group_barrier(it.get_sub_group());
    });
  });
  EXPECT_EQ(e, sycl::errc::invalid);
}

// Bad nd-ranges are refused with errc::nd_range before any item runs.
TEST_F(NdKernel, BadLocalSizeIsNdRangeError) {
  struct bad_case {
    sycl::range<2> global, local;
  };
  const bad_case cases[] = {
      {{64, 64}, {16, 0}},   // zero local extent
      {{64, 60}, {16, 16}},  // global not a multiple of local
      {{64, 64}, {64, 32}},  // 2048 items per group, above the device's 1024
  };
  for (const bad_case& c : cases) {
    std::atomic<int> ran{0};
    const sycl::errc e = submit_error([&](sycl::handler& cgh) {
      cgh.parallel_for(sycl::nd_range<2>(c.global, c.local),
                       [&ran](sycl::nd_item<2>) { ran.fetch_add(1, std::memory_order_relaxed); });
    });
    EXPECT_EQ(e, sycl::errc::nd_range) << c.global[1] << " / " << c.local[0] << "x" << c.local[1];
    EXPECT_EQ(ran.load(), 0);
  }
  // Local memory beyond the device's local_mem_size.
  auto cfg = hostsycl::control::host_device_config();
  cfg.local_mem_size = 1024;
  hostsycl::control::set_devices({cfg});
  const sycl::errc e = submit_error([&](sycl::handler& cgh) {
    sycl::local_accessor<float, 1> big(1024, cgh);
    cgh.parallel_for(sycl::nd_range<1>(64, 16), [=](sycl::nd_item<1> it) { big[it.get_local_id(0)] = 0; });
  });
  EXPECT_EQ(e, sycl::errc::memory_allocation);
}

// What an item holds across barriers (integers and floating-point values the compiler keeps in
// registers, and 8 KiB of locals on its stack) is intact after them, in a 1-D launch large enough
// to run on the whole team, through work-group and sub-group barriers; an item may throw from a
// few frames of several KiB each after a barrier.
TEST_F(NdKernel, ItemStateSurvivesBarriers) {
  auto cfg = hostsycl::control::host_device_config();
  cfg.sub_group_sizes = {16};
  hostsycl::control::set_devices({cfg});
  constexpr std::size_t n = 4096, L = 64, words = 2048;
  auto expected = [](std::uint64_t g) {
    const std::uint64_t a = g * 0x9E3779B97F4A7C15ull, b = a ^ (a >> 29), c = b * 31 + 7;
    const double x = static_cast<double>(g) * 0.5, y = x * x + 1.0, z = y / 3.0;
    const float f = static_cast<float>(g) * 0.25f;
    std::vector<std::uint32_t> big(words);
    fill_words(big.data(), words, static_cast<std::uint32_t>(g));
    return a + 3 * b + 5 * c + static_cast<std::uint64_t>(x + y + z + static_cast<double>(f)) +
           sum_words(big.data(), words);
  };
  for (const bool throws : {false, true}) {
    std::vector<std::uint64_t> out(n, 0);
    std::uint64_t* o = out.data();
    const sycl::errc e = submit_error([&](sycl::handler& cgh) {
      cgh.parallel_for(sycl::nd_range<1>(n, L), [=](sycl::nd_item<1> it) {
        const std::uint64_t g = it.get_global_id(0);
        const std::uint64_t a = g * 0x9E3779B97F4A7C15ull, b = a ^ (a >> 29), c = b * 31 + 7;
        const double x = static_cast<double>(g) * 0.5, y = x * x + 1.0, z = y / 3.0;
        const float f = static_cast<float>(g) * 0.25f;
        std::uint32_t big[words];
        fill_words(big, words, static_cast<std::uint32_t>(g));
        it.barrier();
        sycl::group_barrier(it.get_sub_group());
        if (throws && g == 5 * L + 3) throw_from(3);
        it.barrier();
        o[g] = a + 3 * b + 5 * c + static_cast<std::uint64_t>(x + y + z + static_cast<double>(f)) +
               sum_words(big, words);
      });
    });
    if (throws) {
      EXPECT_EQ(e, sycl::errc::kernel);
      continue;
    }
    ASSERT_EQ(e, sycl::errc::success);
    for (std::size_t g = 0; g < n; ++g) ASSERT_EQ(out[g], expected(g)) << g;
  }
}

// An exception thrown by one item while the others of its group wait at a barrier reaches the
// queue's handler; the waiting items are unwound (their objects destroyed) and the launch stops.
TEST_F(NdKernel, ExceptionInFiberUnwindsTheGroup) {
  std::atomic<int> alive{0};
  struct guard {
    std::atomic<int>* n;
    explicit guard(std::atomic<int>* c) : n(c) { n->fetch_add(1); }
    ~guard() { n->fetch_sub(1); }
  };
  for (std::size_t thrower : {0u, 5u}) {
    const sycl::errc e = submit_error([&](sycl::handler& cgh) {
      cgh.parallel_for(sycl::nd_range<1>(64 * 16, 16), [&alive, thrower](sycl::nd_item<1> it) {
        guard g(&alive);
        it.barrier();
        if (it.get_group(0) == 3 && it.get_local_id(0) == thrower)
          throw sycl::exception(sycl::make_error_code(sycl::errc::kernel), "item failed");
        it.barrier();
      });
    });
    EXPECT_EQ(e, sycl::errc::kernel) << "thrower " << thrower;
    EXPECT_EQ(alive.load(), 0) << "thrower " << thrower;
  }
  // A plain (barrier-free) kernel that throws.
  const sycl::errc e = submit_error([&](sycl::handler& cgh) {
    cgh.parallel_for(sycl::nd_range<1>(1 << 16, 64), [](sycl::nd_item<1> it) {
      if (it.get_global_id(0) == 4000) throw std::runtime_error("plain");
    });
  });
  EXPECT_EQ(e, sycl::errc::runtime);
}

}  // namespace
