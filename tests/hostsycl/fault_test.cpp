/*
 * Tests faults injected through hostsycl::control, each driven through the plain SYCL interface:
 * device queries that throw for one device and query, device listings that fail for a set number
 * of calls, kernels that throw or are skipped, asynchronous errors recorded by hand, and
 * allocations that fail at a chosen count. Each test arms a fault, makes the calls it should hit,
 * and checks the exceptions thrown, the results computed or the batches handed to a queue's
 * asynchronous handler. texts_of turns each batch into strings that keep the kind, code and order
 * of every error, so whole batches compare with one EXPECT_EQ.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <sycl/sycl.hpp>

#include "control_fixture.hpp"

namespace {

using FaultTest = RuntimeTest;
namespace control = hostsycl::control;
using control::fault;
using control::fault_kind;

// Rethrows each stored exception to label it "sycl <code> <what>", "std <what>" or "other <text>".
// sycl::exception derives from std::exception, so its handler must come first or SYCL errors would
// be labelled "std". An exception of any other type escapes the loop.
std::vector<std::string> texts_of(const sycl::exception_list& list) {
  std::vector<std::string> out;
  for (const auto& e : list) {
    try {
      std::rethrow_exception(e);
    } catch (const sycl::exception& x) {
      out.push_back("sycl " + std::to_string(x.code().value()) + " " + x.what());
    } catch (const std::exception& x) {
      out.push_back(std::string("std ") + x.what());
    } catch (const sycl::detail::other_error& x) {
      out.push_back("other " + x.text);
    }
  }
  return out;
}

TEST_F(FaultTest, DeviceQueryThrowsForTheChosenDeviceAndQuery) {
  control::set_devices({control::host_device_config(), gpu("G", 4ull << 30)});
  // Arms device 1's driver_version query only, so device 0's driver_version and device 1's other
  // queries still answer, as the next two checks show.
  control::set_query_fault(1, fault{fault_kind::std_error, "driver gone"}, "driver_version");
  const auto d = sycl::device::get_devices();
  EXPECT_EQ(d[0].get_info<sycl::info::device::driver_version>(), "1.0");
  EXPECT_EQ(d[1].get_info<sycl::info::device::name>(), "G") << "other queries still answer";
  // A std_error fault surfaces as std::runtime_error. The sycl::exception handler comes first so
  // that a fault raised as the wrong kind is reported rather than missed.
  try {
    (void)d[1].get_info<sycl::info::device::driver_version>();
    FAIL();
  } catch (const sycl::exception&) {
    FAIL() << "a standard exception was asked for";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "driver gone");
  }
  // With no query named, the fault also hits vendor on device 0, carrying the given errc and text.
  control::set_query_fault(0, fault{fault_kind::sycl_error, "no name", sycl::errc::platform});
  try {
    (void)d[0].get_info<sycl::info::device::vendor>();
    FAIL();
  } catch (const sycl::exception& e) {
    EXPECT_EQ(e.code(), sycl::errc::platform);
    EXPECT_STREQ(e.what(), "no name");
  }
  // After reset the same query answers again.
  control::reset();
  EXPECT_NO_THROW((void)sycl::device::get_devices()[0].get_info<sycl::info::device::vendor>());
}

TEST_F(FaultTest, GetDevicesThrowsForTheGivenNumberOfCalls) {
  // Count 2: the first listing fails, and building the queue lists devices too, which spends the
  // second. The third listing succeeds.
  control::set_get_devices_fault(fault{fault_kind::sycl_error, "listing failed"}, 2);
  EXPECT_THROW(sycl::device::get_devices(), sycl::exception);
  EXPECT_THROW(sycl::queue{sycl::cpu_selector_v}, sycl::exception) << "selection lists the devices";
  EXPECT_EQ(sycl::device::get_devices().size(), 1u);
  // With no count given the fault persists: both following calls throw.
  control::set_get_devices_fault(fault{fault_kind::std_error, "std listing"});
  EXPECT_THROW(sycl::device::get_devices(), std::runtime_error);
  EXPECT_THROW(sycl::device::get_devices(), std::runtime_error);
}

TEST_F(FaultTest, NextKernelsThrowOrComputeNothing) {
  std::vector<std::vector<std::string>> batches;
  sycl::queue q([&](sycl::exception_list l) { batches.push_back(texts_of(l)); });
  int runs = 0;
  // The next two kernels throw: the single_task and the 4x4 parallel_for run none of their items.
  // memset is not a kernel, so the last single_task runs, giving runs == 1. Both errors are
  // delivered together as one batch at wait_and_throw.
  control::fail_next_kernels(2, control::kernel_fault_kind::throw_error,
                             fault{fault_kind::sycl_error, "injected", sycl::errc::kernel});
  q.single_task([&] { ++runs; });
  q.parallel_for(sycl::range<2>(4, 4), [&](sycl::id<2>) { ++runs; });
  q.memset(&runs, 0, 0);  // copies are not kernels
  q.single_task([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  q.wait_and_throw();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0], (std::vector<std::string>{"sycl 2 injected", "sycl 2 injected"}));

  // skip drops the next kernel silently: the +10 task never runs and the +100 task does, so runs
  // goes from 1 to 101.
  control::fail_next_kernels(1, control::kernel_fault_kind::skip);
  q.single_task([&] { runs += 10; });
  q.single_task([&] { runs += 100; });
  EXPECT_EQ(runs, 101);
  q.wait_and_throw();
  EXPECT_EQ(batches.size(), 1u) << "a skipped kernel records no error";
}

// Each kind of fault, at a kernel after others ran as usual.
TEST_F(FaultTest, LaterKernelsFailWithEveryKind) {
  struct Case {
    fault_kind kind;
    std::string text;
  };
  const Case cases[] = {{fault_kind::sycl_error, "sycl 1 later"}, {fault_kind::std_error, "std later"},
                        {fault_kind::other, "other later"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::vector<std::string>> batches;
    sycl::queue q([&](sycl::exception_list l) { batches.push_back(texts_of(l)); });
    std::vector<int> ran;
    // The trailing 2 lets two kernels run first, so kernel 2 fails and 0, 1 and 3 run. A
    // sycl_error given no errc is reported with code 1.
    control::fail_next_kernels(1, control::kernel_fault_kind::throw_error, fault{c.kind, "later"}, 2);
    for (int k = 0; k < 4; ++k) q.single_task([&ran, k] { ran.push_back(k); });
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 3}));
    q.wait_and_throw();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0], std::vector<std::string>{c.text});
  }
}

TEST_F(FaultTest, RecordedAsyncErrorsJoinKernelErrorsInOrder) {
  std::vector<std::vector<std::string>> batches;
  sycl::queue q([&](sycl::exception_list l) { batches.push_back(texts_of(l)); });
  // Hand-recorded errors join the kernel's own error in the order they happened, and all three
  // arrive in one batch from throw_asynchronous.
  control::record_async_error(q, fault{fault_kind::std_error, "plain"});
  q.single_task([] { throw sycl::exception(sycl::errc::kernel, "kernel"); });
  control::record_async_error(q, fault{fault_kind::sycl_error, "oom", sycl::errc::memory_allocation});
  q.throw_asynchronous();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0], (std::vector<std::string>{"std plain", "sycl 2 kernel", "sycl 9 oom"}));
}

TEST_F(FaultTest, TheKthAllocationFails) {
  control::set_devices({gpu("G", 1ull << 30)});
  sycl::queue q;
  // Only the second device allocation returns null. The failed call reserves nothing, so 2 x 64 =
  // 128 bytes are in use.
  control::fail_device_allocation(2);
  void* a = sycl::malloc_device(64, q);
  void* b = sycl::malloc_device(64, q);
  void* c = sycl::malloc_device(64, q);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(control::device_memory_in_use(q.get_device()), 128u) << "the failed one reserved nothing";
  // Host allocations keep their own count: 1 fails the first malloc_host only.
  control::fail_host_allocation(1);
  void* h = sycl::malloc_host(64, q);
  void* h2 = sycl::malloc_host(64, q);
  EXPECT_EQ(h, nullptr);
  EXPECT_NE(h2, nullptr);
  for (void* p : {a, c, h2}) sycl::free(p, q);
}

// A buffer's storage is a device allocation when a command group of a device with memory of its
// own first uses it (once per device); on the host processor it is host memory.
TEST_F(FaultTest, BufferStorageOnAGraphicsDeviceCountsAsADeviceAllocation) {
  control::set_devices({control::host_device_config(), gpu("G", 1ull << 30)});
  sycl::queue host(sycl::device::get_devices(sycl::info::device_type::cpu).at(0));
  sycl::queue device(sycl::device::get_devices(sycl::info::device_type::gpu).at(0));
  sycl::buffer<int, 1> a{sycl::range<1>(4)}, b{sycl::range<1>(4)};
  const auto use = [](sycl::queue& q, sycl::buffer<int, 1>& buffer) {
    q.submit([&](sycl::handler& cgh) {
      sycl::accessor acc(buffer, cgh, sycl::write_only);
      cgh.single_task([=] { acc[0] = 1; });
    });
  };
  // Host-processor buffer storage is not counted, and reusing a's device storage is not a new
  // allocation, so b's storage is the second device allocation. Its failure reaches the caller as
  // a sycl::exception with errc::memory_allocation.
  control::fail_device_allocation(2);
  use(host, a);    // host memory: not counted
  use(device, a);  // the first device allocation
  use(device, a);  // the same storage again: nothing new
  try {
    use(device, b);  // the second: fails
    ADD_FAILURE() << "the second device allocation did not fail";
  } catch (const sycl::exception& e) {
    EXPECT_EQ(e.code(), sycl::make_error_code(sycl::errc::memory_allocation));
  }
  // The fault fires once; retrying b's first use allocates normally.
  EXPECT_NO_THROW(use(device, b)) << "the injected failure is spent";
  control::fail_device_allocation(0);
}

}  // namespace
