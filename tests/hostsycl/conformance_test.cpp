// Conformance of the runtime's smaller rules, one row per rule, and the fate of a work-item whose
// stack overflows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include "conformance_table.hpp"
#include "control_fixture.hpp"

namespace conformance_rules {

namespace control = hostsycl::control;

// Runs f, which must throw a sycl::exception with errc::invalid (or code).
template <typename F>
void expect_sycl_error(F&& f, sycl::errc code = sycl::errc::invalid) {
  // Passes only if f throws a sycl::exception with the expected code; a return from f is a
  // failure, and a wrong code is reported along with what().
  try {
    f();
    ADD_FAILURE() << "no error";
  } catch (const sycl::exception& e) {
    EXPECT_EQ(e.code(), sycl::make_error_code(code)) << e.what();
  }
}

void interior_pointers_are_recognised() {
  sycl::queue q;
  const sycl::context ctx = q.get_context();
  char* d = sycl::malloc_device<char>(100, q);
  char* h = sycl::malloc_host<char>(100, q);
  ASSERT_TRUE(d && h);
  EXPECT_EQ(sycl::get_pointer_type(d + 37, ctx), sycl::usm::alloc::device);
  // d + 99 is the last byte of the 100-byte device allocation, still inside it.
  EXPECT_EQ(sycl::get_pointer_type(d + 99, ctx), sycl::usm::alloc::device);
  EXPECT_EQ(sycl::get_pointer_type(h + 50, ctx), sycl::usm::alloc::host);
  EXPECT_EQ(sycl::get_pointer_device(d + 37, ctx), q.get_device());
  char* past = d + 100;
  // The byte past d's end may be h's first byte when the two allocations are adjacent, in which
  // case it is a host pointer; the check runs only otherwise.
  if (past != h) {
    EXPECT_EQ(sycl::get_pointer_type(past, ctx), sycl::usm::alloc::unknown);
  }
  sycl::free(d + 1, q);  // not the start of an allocation: ignored
  EXPECT_EQ(sycl::get_pointer_type(d, ctx), sycl::usm::alloc::device);
  sycl::free(d, q);
  sycl::free(h, q);
  // Once freed, even an interior address maps to no allocation.
  EXPECT_EQ(sycl::get_pointer_type(d + 37, ctx), sycl::usm::alloc::unknown);
}

void host_allocations_need_their_aspect() {
  auto c = control::cuda_gpu_config();
  c.aspects = {sycl::aspect::usm_device_allocations};
  // The device list now holds this one device, so the default queue below is built on it.
  control::set_devices({c});
  sycl::queue q;
  // Both malloc_host overloads, by queue and by context, must throw feature_not_supported, while
  // the device allocation below still succeeds.
  expect_sycl_error([&] { (void)sycl::malloc_host(16, q); }, sycl::errc::feature_not_supported);
  expect_sycl_error([&] { (void)sycl::malloc_host<float>(4, q.get_context()); }, sycl::errc::feature_not_supported);
  void* d = sycl::malloc_device(16, q);
  EXPECT_NE(d, nullptr);
  sycl::free(d, q);
}

void a_buffer_reduction_needs_exactly_one_element() {
  sycl::queue q;
  std::vector<int> two{5, 5};
  {
    sycl::buffer<int, 1> b(two.data(), sycl::range<1>(2));
    expect_sycl_error([&] {
      // The reduction buffer has two elements, so the submit must throw errc::invalid before any
      // kernel runs.
      q.submit([&](sycl::handler& cgh) {
        cgh.parallel_for(sycl::range<1>(8), sycl::reduction(b, cgh, sycl::plus<int>()),
                         [=](sycl::id<1>, auto& r) { r += 1; });
      });
    });
  }
  // The buffer was built over two and wrote back when it was destroyed, yet both elements still
  // hold 5.
  EXPECT_EQ(two, (std::vector<int>{5, 5})) << "nothing reduced into element 0";
  int one = 5;
  {
    sycl::buffer<int, 1> b(&one, sycl::range<1>(1));
    q.submit([&](sycl::handler& cgh) {
      cgh.parallel_for(sycl::range<1>(8), sycl::reduction(b, cgh, sycl::plus<int>()), [=](sycl::id<1>, auto& r) { r += 1; });
    });
  }
  // The reduction combines with the initial value: 5 plus 8 work-items adding 1 each gives 13.
  EXPECT_EQ(one, 13);
}

void a_buffer_is_made_from_a_pointer_range() {
  const int values[4] = {1, 2, 3, 4};
  int writable[3] = {7, 8, 9};
  {
    // Built from a pointer range of const int, the buffer deduces buffer<int, 1> with size 4.
    sycl::buffer b(values, values + 4);
    static_assert(std::is_same_v<decltype(b), sycl::buffer<int, 1>>);
    // writable + 1 to writable + 3 covers 8 and 9, so the size is 2 and c[1] reads 9.
    sycl::buffer<int, 1> w(writable + 1, writable + 3);
    EXPECT_EQ(b.size(), 4u);
    EXPECT_EQ(w.size(), 2u);
    sycl::host_accessor a(b);
    sycl::host_accessor c(w);
    EXPECT_EQ(a[3], 4);
    EXPECT_EQ(c[1], 9);
    c[0] = 0;  // a copy: nothing is written back
  }
  EXPECT_EQ(writable[1], 8);
}

void an_accessor_copy_needs_room_for_the_source() {
  sycl::queue q;
  sycl::buffer<int, 1> small{sycl::range<1>(2)}, large{sycl::range<1>(4)};
  {
    sycl::host_accessor s(small), l(large);
    s[0] = 1, s[1] = 2;
    for (int i = 0; i < 4; ++i) l[i] = 10 + i;
  }
  // A four-element source into a two-element destination must throw errc::invalid.
  expect_sycl_error([&] {
    q.submit([&](sycl::handler& cgh) {
      sycl::accessor src(large, cgh, sycl::read_only);
      sycl::accessor dst(small, cgh, sycl::write_only);
      cgh.copy(src, dst);
    });
  });
  // The refused copy wrote nothing into small.
  EXPECT_EQ(sycl::host_accessor(small)[1], 2);
  q.submit([&](sycl::handler& cgh) {
    sycl::accessor src(small, cgh, sycl::read_only);
    sycl::accessor dst(large, cgh, sycl::write_only);
    cgh.copy(src, dst);
  });
  sycl::host_accessor l(large, sycl::read_only);
  // Copying small into large replaces only its first two elements: {1, 2} followed by the
  // untouched 12 and 13.
  EXPECT_EQ((std::vector<int>{l[0], l[1], l[2], l[3]}), (std::vector<int>{1, 2, 12, 13}));
}

void command_byte_counts_may_not_overflow() {
  sycl::queue q;
  std::uint64_t target[2] = {3, 3};
  // With a 64-bit size_t, huge is 2^62, and 2^62 times 8 bytes is 2^65, which wraps to 0.
  const std::size_t huge = SIZE_MAX / 4 + 1;  // times 8 bytes wraps to a small count
  expect_sycl_error([&] { q.fill(target, std::uint64_t{0}, huge); });
  expect_sycl_error([&] { q.copy(target + 1, target, huge); });
  // Both calls were refused, so neither the fill nor the copy touched target.
  EXPECT_EQ(target[0], 3u);
}

void a_moved_from_queue_throws() {
  sycl::queue a;
  sycl::queue b = std::move(a);
  // After the move, every member call on a, including submit, get_device and wait_and_throw, must
  // throw errc::invalid.
  expect_sycl_error([&] { a.submit([](sycl::handler& h) { h.single_task([] {}); }); });
  expect_sycl_error([&] { (void)a.get_device(); });
  expect_sycl_error([&] { a.wait_and_throw(); });
  sycl::queue c;
  c = std::move(b);
  expect_sycl_error([&] { b.throw_asynchronous(); });
  c.single_task([] {});  // the handle moved to works
  a = c;                 // a moved-from handle may be assigned
  a.wait_and_throw();
}

using conformance::Rule;

const Rule kRules[] = {
    {"InteriorPointersAreRecognised", &interior_pointers_are_recognised},
    {"HostAllocationsNeedTheirAspect", &host_allocations_need_their_aspect},
    {"BufferReductionNeedsExactlyOneElement", &a_buffer_reduction_needs_exactly_one_element},
    {"BufferIsMadeFromAPointerRange", &a_buffer_is_made_from_a_pointer_range},
    {"AccessorCopyNeedsRoomForTheSource", &an_accessor_copy_needs_room_for_the_source},
    {"CommandByteCountsMayNotOverflow", &command_byte_counts_may_not_overflow},
    {"MovedFromQueueThrows", &a_moved_from_queue_throws},
};

class Rules : public RuntimeTest, public ::testing::WithParamInterface<Rule> {};

TEST_P(Rules, Hold) { GetParam().check(); }

INSTANTIATE_TEST_SUITE_P(Conformance, Rules, ::testing::ValuesIn(kRules),
                         conformance::rule_name);

// The default handler ends the process, but only when the last copy of the queue goes.
TEST(QueueDeathTest, WithoutAHandlerOnlyTheLastCopyEndsTheProcess) {
  // The threadsafe style runs the statement in a freshly started process, which the runtime's
  // threads need.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The copy is destroyed first while q still lives, so "still running" must be printed before the
  // process ends when q goes; the pattern requires that order and the kernel's error text.
  EXPECT_DEATH(
      {
        sycl::queue q;
        {
          sycl::queue copy = q;
          copy.single_task([] { throw std::runtime_error("late"); });
        }
        std::fprintf(stderr, "still running\n");
      },
      "still running(.|\n)*unhandled asynchronous error: late");
}

// --- Work-item stacks ----------------------------------------------------------------------------

// A frame of `Bytes` bytes that the compiler cannot drop.
template <std::size_t Bytes>
[[gnu::noinline]] unsigned deep_frame(unsigned seed) {
  volatile unsigned char frame[Bytes];
  // Writing one byte per 4096 bytes touches every page of the frame, so a frame larger than the
  // stack reaches its guard page.
  for (std::size_t k = 0; k < Bytes; k += 4096) frame[k] = static_cast<unsigned char>(seed + k);
  frame[Bytes - 1] = static_cast<unsigned char>(seed);
  // Returning values read from the frame keeps the call and its stores from being dropped.
  return frame[0] + frame[Bytes - 1];
}

// Each item of a small nd-range (run on the calling thread) calls deep_frame<Bytes>.
template <std::size_t Bytes>
unsigned run_deep_items() {
  sycl::queue q;
  unsigned* out = sycl::malloc_shared<unsigned>(4, q);
  // One work-group of four items; out is shared memory so the host can read it after the wait.
  q.parallel_for(sycl::nd_range<1>(4, 4), [=](sycl::nd_item<1> it) {
    out[it.get_local_id(0)] = deep_frame<Bytes>(static_cast<unsigned>(it.get_local_id(0)));
  });
  q.wait_and_throw();
  // Each deep_frame returns two unsigned char values added, at most 510, so this sum is at most
  // 1020.
  const unsigned sum = out[0] + out[3];
  sycl::free(out, q);
  return sum;
}

TEST(WorkItemStackDeathTest, OverflowIsReportedWithTheStackSizeAndHowToRaiseIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string size = std::to_string(control::fiber_stack_size());
  // Far beyond any stack size: the frame's first page below the stack is its guard.
  EXPECT_DEATH(run_deep_items<std::size_t{8} << 20>(),
               "work-item stack overflow.*" + size + "-byte fiber stack.*HOSTSYCL_STACK_SIZE");
}

// Run as its own test with HOSTSYCL_STACK_SIZE and HOSTSYCL_STACK_USE_LIMIT set (see CMakeLists.txt).
TEST(WorkItemStack, SizeAndDeepestUseFollowTheEnvironment) {
  const char* size = std::getenv("HOSTSYCL_STACK_SIZE");
  // Both variables must be set, otherwise the test is skipped rather than failed.
  if (!size || !std::getenv("HOSTSYCL_STACK_USE_LIMIT")) GTEST_SKIP() << "runs with its environment only";
  EXPECT_EQ(std::to_string(control::fiber_stack_size()), size);
  // 80,000 bytes: beyond the default 32 KiB, well within the configured size.
  EXPECT_NE(run_deep_items<80000>(), 1234567u);
  // The recorded deepest use must cover at least the 80,000-byte frame and stay below the
  // configured size.
  EXPECT_GE(control::deepest_fiber_stack_use(), 80000u);
  EXPECT_LT(control::deepest_fiber_stack_use(), control::fiber_stack_size());
}

}  // namespace conformance_rules
