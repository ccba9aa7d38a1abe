/*
 * Checks the host SYCL implementation's buffers: when a buffer copies host memory in and writes it
 * back, and how use_host_ptr and set_final_data change that. It also covers accessor modes and
 * indexing, handler copy and fill, over-aligned storage in buffers and USM, strict accessor mode,
 * and refused sizes. Several tests share the increment helper, a read-write kernel that adds 1 to
 * every element. The fresh-buffer fill and strict mode are process-wide hostsycl::control
 * settings, so the tests that change them reset them after use.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

namespace {

// Adds 1 to every element of a 2-D buffer through a kernel, with [y][x] indexing.
void increment(sycl::queue& q, sycl::buffer<float, 2>& buf) {
  q.submit([&](sycl::handler& h) {
    sycl::accessor acc(buf, h, sycl::read_write);
    h.parallel_for(buf.get_range(), [=](sycl::item<2> it) { acc[it[0]][it[1]] += 1.0f; });
  });
}

TEST(Buffer, OverHostMemoryCopiesInAndWritesBackWhenTheLastHandleGoes) {
  sycl::queue q;
  std::vector<float> host(6 * 4, 2.0f);
  {
    // Without use_host_ptr the buffer copies the host data into its own storage, and the host
    // vector changes only on write-back.
    sycl::buffer<float, 2> buf(host.data(), sycl::range<2>(6, 4));
    EXPECT_FALSE(buf.has_property<sycl::property::buffer::use_host_ptr>());
    EXPECT_EQ(buf.size(), 24u);
    EXPECT_EQ(buf.byte_size(), 24u * sizeof(float));
    EXPECT_EQ(buf.get_range(), sycl::range<2>(6, 4));
    // Copying the handle shares the storage, so the kernel run through copy is seen through buf as
    // 2 + 1 = 3.
    sycl::buffer<float, 2> copy = buf;
    increment(q, copy);
    EXPECT_EQ(host[0], 2.0f) << "the buffer keeps its own storage";
    {
      sycl::host_accessor h(buf, sycl::read_only);
      EXPECT_EQ(h[sycl::id<2>(5, 3)], 3.0f);
    }
    { sycl::buffer<float, 2> moved = std::move(copy); }
    EXPECT_EQ(host[0], 2.0f) << "another handle is still alive";
  }
  for (float v : host) EXPECT_EQ(v, 3.0f);

  // A buffer over a container behaves as one over its data pointer.
  std::vector<int> values(5, 1);
  {
    sycl::buffer<int> buf(values);
    EXPECT_EQ(buf.size(), 5u);
    q.submit([&](sycl::handler& h) {
      sycl::accessor acc(buf, h);
      // Each element gains its index, so values[4] becomes 1 + 4 = 5, written back only when buf
      // goes.
      h.parallel_for(buf.get_range(), [=](sycl::id<1> i) { acc[i] += static_cast<int>(i[0]); });
    });
    EXPECT_EQ(values[4], 1);
  }
  EXPECT_EQ(values[4], 5);
}

TEST(Buffer, FreshFillSetsStorageWithoutInitialContentsOnly) {
  const std::vector<float> initial(3 * 5, 1.5f);
  // Every byte of storage made without initial contents is set to 0x7F, so each float reads
  // 0x7F7F7F7F; the copied buffer keeps its data.
  hostsycl::control::set_fresh_buffer_fill(0x7F);
  sycl::buffer<float, 2> fresh{sycl::range<2>(3, 5)};
  sycl::buffer<float, 2> copied(initial.data(), sycl::range<2>(3, 5));
  // The fill applies when a buffer is made; switching it with -1 afterwards leaves the bytes of
  // fresh as they were.
  hostsycl::control::set_fresh_buffer_fill(-1);
  {
    sycl::host_accessor f(fresh, sycl::read_only), c(copied, sycl::read_only);
    for (std::size_t y = 0; y < 3; ++y)
      for (std::size_t x = 0; x < 5; ++x) {
        EXPECT_EQ(sycl::bit_cast<std::uint32_t>(f[y][x]), 0x7F7F7F7Fu);
        EXPECT_EQ(c[y][x], 1.5f);
      }
  }
}

TEST(Buffer, UseHostPtrAliasesTheHostMemory) {
  sycl::queue q;
  std::vector<float> host(8 * 8, 1.0f);
  sycl::buffer<float, 2> buf(host.data(), sycl::range<2>(8, 8), {sycl::property::buffer::use_host_ptr()});
  EXPECT_TRUE(buf.has_property<sycl::property::buffer::use_host_ptr>());
  // detail_data returns the host pointer itself, so the kernel's write reaches host[63] while buf
  // is still alive.
  EXPECT_EQ(buf.detail_data(), host.data());
  increment(q, buf);
  EXPECT_EQ(host[63], 2.0f) << "kernels work in the host array itself";
}

TEST(Buffer, SetFinalDataNullptrWritesNothingBack) {
  sycl::queue q;
  std::vector<float> host(16, 5.0f);
  {
    sycl::buffer<float, 2> buf(host.data(), sycl::range<2>(4, 4));
    // With null final data, destruction writes nothing back, so the kernel's increments are
    // dropped.
    buf.set_final_data(nullptr);
    increment(q, buf);
  }
  for (float v : host) EXPECT_EQ(v, 5.0f);

  // Redirected final data and a buffer over const memory.
  std::vector<float> target(16, 0.0f);
  const std::vector<float> source(16, 1.0f);
  {
    sycl::buffer<float, 2> buf(source.data(), sycl::range<2>(4, 4));
    // Write-back goes to target instead, which gets 1 + 1 = 2, and the const source is left
    // untouched.
    buf.set_final_data(target.data());
    increment(q, buf);
  }
  for (float v : target) EXPECT_EQ(v, 2.0f);
  for (float v : source) EXPECT_EQ(v, 1.0f);
}

TEST(Buffer, AccessorsInEveryModeAndIndexingForm) {
  sycl::queue q;
  sycl::buffer<int, 3> cube{sycl::range<3>(2, 3, 4)};
  sycl::buffer<int, 1> line{sycl::range<1>(24)};
  q.submit([&](sycl::handler& h) {
    sycl::accessor out(cube, h, sycl::write_only, sycl::no_init);
    h.parallel_for(cube.get_range(), [=](sycl::item<3> it) {
      out[it.get_id()] = static_cast<int>(it.get_linear_id());
    });
  });
  q.submit([&](sycl::handler& h) {
    sycl::accessor in(cube, h, sycl::read_only);
    sycl::accessor<int, 1, sycl::access_mode::write> out(line, h);
    EXPECT_EQ(in.get_range(), sycl::range<3>(2, 3, 4));
    EXPECT_EQ(in.size(), 24u);
    h.parallel_for(sycl::range<1>(24), [=](sycl::id<1> i) {
      // Undoes the row-major linear id: for i = 17, z = 1, y = 17 / 4 % 3 = 1 and x = 1, and 12 +
      // 4 + 1 = 17, so out[i] = 10 i.
      const std::size_t z = i[0] / 12, y = i[0] / 4 % 3, x = i[0] % 4;
      out[i] = in[z][y][x] * 10;
    });
  });
  sycl::host_accessor all(line);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(all[i], i * 10);
  // A write through the default read-write host accessor is seen by a new read-only one.
  all[0] = -1;
  EXPECT_EQ(sycl::host_accessor(line, sycl::read_only)[0], -1);
}

TEST(Buffer, HandlerCopiesAndFillsThroughAccessors) {
  sycl::queue q;
  std::vector<int> host(10);
  std::iota(host.begin(), host.end(), 0);
  sycl::buffer<int> buf(host.begin(), host.end());  // a copy; nothing is written back
  std::vector<int> out(10, 0);
  q.submit([&](sycl::handler& h) { h.fill(sycl::accessor(buf, h, sycl::write_only), 4); });
  q.submit([&](sycl::handler& h) { h.copy(sycl::accessor(buf, h, sycl::read_only), out.data()); });
  EXPECT_EQ(out, std::vector<int>(10, 4));
  // Copying host into buf replaces the fill of 4 with 0 to 9, so the last element reads 9.
  q.submit([&](sycl::handler& h) { h.copy(host.data(), sycl::accessor(buf, h, sycl::write_only)); });
  EXPECT_EQ(sycl::host_accessor(buf)[9], 9);
}

// A record aligned beyond the allocator's usual 64 bytes keeps its alignment in buffer storage
// (made empty, copied in from host memory or from a range) and in typed USM, where kernels write
// it (the sanitizer build checks every access's alignment).
struct alignas(256) WideRecord {
  float v[3];
};

TEST(Buffer, OverAlignedElementsKeepTheirAlignment) {
  sycl::queue q;
  const std::size_t n = 7;
  std::vector<WideRecord> host(n, WideRecord{{1.0f, 2.0f, 3.0f}});
  auto aligned = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p) % alignof(WideRecord) == 0; };
  auto fill = [&](sycl::buffer<WideRecord>& buf) {
    q.submit([&](sycl::handler& h) {
      sycl::accessor acc(buf, h, sycl::write_only);
      // Writes each index into v[2]; the host accessor then checks the first element's address and
      // the last value.
      h.parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) { acc[i].v[2] = static_cast<float>(i[0]); });
    });
    sycl::host_accessor a(buf, sycl::read_only);
    EXPECT_TRUE(aligned(&a[0]));
    EXPECT_EQ(a[n - 1].v[2], static_cast<float>(n - 1));
  };
  {
    sycl::buffer<WideRecord> empty{sycl::range<1>(n)};
    fill(empty);
    sycl::buffer<WideRecord> over_host(host.data(), sycl::range<1>(n));
    fill(over_host);
    sycl::buffer<WideRecord> from_range(host.begin(), host.end());
    fill(from_range);
  }
  // Only over_host writes back: the empty buffer has no host memory, and the range buffer works on
  // a copy.
  EXPECT_EQ(host[n - 1].v[2], static_cast<float>(n - 1)) << "written back";

  WideRecord* shared = sycl::malloc_shared<WideRecord>(n, q);
  WideRecord* device = sycl::malloc_device<WideRecord>(n, q);
  ASSERT_TRUE(shared && device);
  EXPECT_TRUE(aligned(shared));
  EXPECT_TRUE(aligned(device));
  q.parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) {
    device[i].v[0] = 0.5f * static_cast<float>(i[0]);
    // Each shared record is copied from the device record inside the kernel, so the host reads the
    // result through shared memory only.
    shared[i] = device[i];
  });
  EXPECT_EQ(shared[n - 1].v[0], 0.5f * static_cast<float>(n - 1));
  sycl::free(shared, q);
  sycl::free(device, q);
}

// The strict accessor mode: a device accessor's pointer asked for in the command group, outside
// the kernel, throws (a device compiler refuses such code); inside the kernel it is as always.
TEST(Buffer, StrictModeRefusesAccessorPointersOutsideTheKernel) {
  sycl::queue q;
  sycl::buffer<int, 1> b{sycl::range<1>(4)};
  const auto outside = [&] {
    q.submit([&](sycl::handler& cgh) {
      sycl::accessor a(b, cgh, sycl::write_only);
      int* p = a.get_multi_ptr<sycl::access::decorated::no>().get();
      cgh.single_task([=] { p[0] = 1; });
    });
  };
  const auto inside = [&] {
    q.submit([&](sycl::handler& cgh) {
      sycl::accessor a(b, cgh, sycl::write_only);
      cgh.parallel_for(sycl::range<1>(4), [=](sycl::id<1> i) {
        a.get_multi_ptr<sycl::access::decorated::no>().get()[i[0]] = 2;
        // Each element is set to 2 and then raised by 1 through get_pointer, hence 3 below.
        a.get_pointer()[i[0]] += 1;
      });
    });
  };
  // The previous mode is saved and restored at the end, so the setting does not carry into later
  // tests.
  const bool was = sycl::detail::strict_accessors;
  hostsycl::control::set_strict_accessors(true);
  try {
    outside();
    ADD_FAILURE() << "a pointer outside the kernel was handed out";
  } catch (const sycl::exception& e) {
    EXPECT_EQ(e.code(), sycl::make_error_code(sycl::errc::invalid));
  }
  EXPECT_NO_THROW(inside());
  EXPECT_EQ(sycl::host_accessor(b)[3], 3);
  hostsycl::control::set_strict_accessors(false);
  EXPECT_NO_THROW(outside());
  hostsycl::control::set_strict_accessors(was);
}

TEST(Buffer, OverflowingSizesAreRefused) {
  // SIZE_MAX / 2 x 4 elements of 8 bytes overflow size_t, so construction throws a
  // sycl::exception.
  EXPECT_THROW((sycl::buffer<double, 2>(sycl::range<2>(SIZE_MAX / 2, 4))), sycl::exception);
  // Zero-sized buffers are valid and empty.
  sycl::buffer<float, 1> empty{sycl::range<1>(0)};
  EXPECT_EQ(empty.size(), 0u);
}

}  // namespace

#if defined(HOSTSYCL_BOUNDS_CHECKS)
namespace {
// Debug builds check every accessor index.
TEST(BufferDeathTest, OutOfRangeAccessorIndexAborts) {
  sycl::buffer<int, 2> buf{sycl::range<2>(3, 4)};
  sycl::host_accessor acc(buf);
  // Column 4 is one past a range of 4 columns, row 3 in the next check is one past 3 rows, and a
  // two-dimensional range has no index 2.
  EXPECT_DEATH(acc[2][4] = 1, "out of range");
  EXPECT_DEATH(acc[sycl::id<2>(3, 0)] = 1, "out of range");
  EXPECT_DEATH((void)sycl::range<2>(1, 1)[2], "out of range");
}
}  // namespace
#endif
