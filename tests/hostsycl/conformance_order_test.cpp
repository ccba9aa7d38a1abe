// Conformance of the runtime's timing rules, one row per rule: when asynchronous errors reach the
// handler, the order of host accessors and commands on one buffer, and commands of one queue
// submitted from several threads. Every wait is bounded; a rule that does not hold fails instead
// of hanging.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sycl/sycl.hpp>

#include "conformance_table.hpp"
#include "control_fixture.hpp"

namespace {

using namespace std::chrono_literals;
// kPatience bounds both finishes() and the polling loop of the host task below, so a broken rule
// costs at most 20 seconds per wait.
constexpr auto kPatience = 20s;  // far beyond any wait that should end

// Counts the errors each handler call delivers, one entry per call.
struct Deliveries {
  // One entry per handler call, holding the size of the exception list that call received; a
  // vector of {1, 1} means two calls with one error each.
  std::vector<std::size_t> calls;
  sycl::async_handler handler() {
    // The lambda captures this, so the Deliveries object must outlive every queue given this
    // handler; each test declares it before its queue so it is destroyed after it.
    return [this](sycl::exception_list list) { calls.push_back(list.size()); };
  }
};

// Leaves exactly one asynchronous error pending on q; nothing reaches the handler until some raise
// delivers it.
void fail_once(sycl::queue& q) {
  q.single_task([] { throw std::runtime_error("kernel failed"); });
}

// Waits for a future, at most kPatience; true when it finished.
template <typename T>
bool finishes(std::future<T>& f) {
  // A future still pending after kPatience yields timeout, so a stuck command turns into false
  // instead of blocking the test.
  return f.wait_for(kPatience) == std::future_status::ready;
}

// --- Asynchronous errors ------------------------------------------------------------------------

void errors_reach_the_handler_at_each_raise() {
  Deliveries d;
  sycl::queue q(d.handler());
  fail_once(q);
  q.wait();
  // q.wait only blocks until the failed kernel ends; the next wait_and_throw makes the first call,
  // throw_asynchronous the second.
  EXPECT_TRUE(d.calls.empty()) << "wait does not raise";
  q.wait_and_throw();
  fail_once(q);
  q.throw_asynchronous();
  sycl::event e = q.submit([](sycl::handler& h) { h.single_task([] { throw std::runtime_error("x"); }); });
  e.wait();
  // e.wait leaves e's error pending just as q.wait did, so only the two earlier raises have
  // reached the handler.
  EXPECT_EQ(d.calls.size(), 2u);
  e.wait_and_throw();
  fail_once(q);
  // This event did not fail, yet raising through it delivers the error left by the fail_once just
  // before it, the fourth call.
  sycl::event::wait_and_throw({q.single_task([] {})});
  q.wait_and_throw();  // nothing pending: no call
  // Each raise delivered the one error pending at that moment in its own call, so the vector holds
  // four ones.
  EXPECT_EQ(d.calls, (std::vector<std::size_t>{1, 1, 1, 1}));
}

void only_the_last_copy_raises() {
  Deliveries d;
  sycl::event e;
  {
    sycl::queue q(d.handler());
    e = q.single_task([] {});
    std::vector<sycl::queue> copies(3, q);
    fail_once(copies[1]);
    // Destroying three copies, one of which carried the failing kernel, delivers nothing while q
    // itself is alive.
    copies.clear();
    std::thread([copy = q]() mutable { copy = sycl::queue(); }).join();
    EXPECT_TRUE(d.calls.empty()) << "copies went while the queue lives";
  }
  // The error is delivered once, when q, the last copy, is destroyed at the end of the block
  // above.
  EXPECT_EQ(d.calls, (std::vector<std::size_t>{1}));
  e.wait_and_throw();  // an event that outlives its queue has nothing left to deliver
  EXPECT_EQ(d.calls.size(), 1u);
}

// --- Host accessors and commands on one buffer --------------------------------------------------

void a_host_accessor_holds_back_later_commands_of_any_thread() {
  sycl::queue q;
  sycl::buffer<int, 1> b{sycl::range<1>(1)};
  std::promise<void> submitting;
  std::future<void> done;
  {
    sycl::host_accessor h(b);
    h[0] = 1;
    // The submitting thread holds no host accessor, so its submit must wait for h, owned by this
    // thread, to go.
    done = std::async(std::launch::async, [&] {
      submitting.set_value();
      q.submit([&](sycl::handler& cgh) {
        sycl::accessor a(b, cgh, sycl::read_write);
        cgh.single_task([=] { a[0] = a[0] * 10 + 2; });
      });
    });
    submitting.get_future().wait();
    // After 100 ms the async lambda has still not returned, so the submit itself is held back by
    // the live host accessor.
    EXPECT_EQ(done.wait_for(100ms), std::future_status::timeout) << "the kernel ran under a live host accessor";
    EXPECT_EQ(h[0], 1);
    // Written before h goes, so the kernel must see it: 3 * 10 + 2 = 32, checked below.
    h[0] = 3;
  }
  ASSERT_TRUE(finishes(done));
  EXPECT_EQ(sycl::host_accessor(b, sycl::read_only)[0], 32);
}

void a_host_accessor_waits_for_the_command_running_on_its_buffer() {
  sycl::queue q;
  sycl::buffer<int, 1> b{sycl::range<1>(1)};
  { sycl::host_accessor(b, sycl::write_only)[0] = 0; }
  std::promise<void> started;
  // b holds 0; the host task sleeps 100 ms after signalling started and only then writes 7.
  auto task = std::async(std::launch::async, [&] {
    q.submit([&](sycl::handler& cgh) {
      sycl::accessor a(b, cgh, sycl::write_only);
      cgh.host_task([&, a] {
        started.set_value();
        std::this_thread::sleep_for(100ms);
        a[0] = 7;
      });
    });
  });
  started.get_future().wait();
  // Built after the host task started, this host accessor must wait for the whole command, so it
  // reads 7 and not the earlier 0.
  EXPECT_EQ(sycl::host_accessor(b, sycl::read_only)[0], 7) << "read before the host task's write";
  ASSERT_TRUE(finishes(task));
}

void readers_share_a_buffer() {
  sycl::queue q;
  sycl::buffer<int, 1> b{sycl::range<1>(1)};
  { sycl::host_accessor(b, sycl::write_only)[0] = 5; }
  sycl::buffer<int, 1> out{sycl::range<1>(1)};
  // Held by this thread for the whole test while the other thread opens its own read-only host
  // accessor and submits a read-only kernel.
  sycl::host_accessor reading(b, sycl::read_only);
  auto other = std::async(std::launch::async, [&] {
    sycl::host_accessor also(b, sycl::read_only);
    q.submit([&](sycl::handler& cgh) {
      sycl::accessor in(b, cgh, sycl::read_only);
      sycl::accessor o(out, cgh, sycl::write_only, sycl::no_init);
      cgh.single_task([=] { o[0] = in[0]; });
    });
    return also[0];
  });
  ASSERT_TRUE(finishes(other)) << "a reader waited for readers";
  EXPECT_EQ(other.get(), 5);
  EXPECT_EQ(reading[0], 5);
  // The kernel copied b's 5 into out while both read-only host accessors were alive.
  EXPECT_EQ(sycl::host_accessor(out, sycl::read_only)[0], 5);
}

void a_command_needing_its_own_threads_host_accessor_is_refused() {
  sycl::queue q;
  sycl::buffer<int, 1> b{sycl::range<1>(1)};
  sycl::host_accessor h(b);
  h[0] = 4;
  try {
    // h is live on this same thread, so waiting for it could never end; the submit must throw
    // errc::invalid instead.
    q.submit([&](sycl::handler& cgh) {
      sycl::accessor a(b, cgh, sycl::write_only);
      cgh.single_task([=] { a[0] = 9; });
    });
    ADD_FAILURE() << "no error";
  } catch (const sycl::exception& e) {
    EXPECT_EQ(e.code(), sycl::make_error_code(sycl::errc::invalid));
  }
  // The refused kernel never ran, so the value written through h is unchanged.
  EXPECT_EQ(h[0], 4);
  sycl::host_accessor second(b, sycl::read_only);  // the thread's own host accessors never wait
  EXPECT_EQ(second[0], 4);
}

void a_host_accessor_keeps_the_storage_alive() {
  sycl::host_accessor<int, 1> kept;
  {
    sycl::buffer<int, 1> b{sycl::range<1>(64)};
    sycl::queue().submit([&](sycl::handler& cgh) {
      sycl::accessor a(b, cgh, sycl::write_only, sycl::no_init);
      cgh.parallel_for(sycl::range<1>(64), [=](sycl::id<1> i) { a[i] = static_cast<int>(i[0]); });
    });
    // Built after the kernel on b, the host accessor waits for its writes; it then keeps the
    // storage after b is destroyed at the end of the block.
    kept = sycl::host_accessor<int, 1>(b);
  }
  // Each element i still holds the i the kernel wrote, read after the buffer is gone.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(kept[i], i);
  kept[63] = 0;
}

// --- Commands of one queue from several threads ------------------------------------------------

void a_host_task_may_wait_for_a_later_command_of_its_queue() {
  sycl::queue q;
  std::atomic<bool> later_ran{false};
  std::promise<void> waiting;
  bool saw_it = false;
  // q was made without the in_order property, so its commands may run out of submission order.
  auto first = std::async(std::launch::async, [&] {
    q.submit([&](sycl::handler& cgh) {
      cgh.host_task([&] {
        waiting.set_value();
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!later_ran && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        saw_it = later_ran;
      });
    });
  });
  waiting.get_future().wait();
  // Submitted from the main thread while the first host task is still polling; it must run without
  // waiting for that task.
  q.submit([&](sycl::handler& cgh) { cgh.host_task([&] { later_ran = true; }); });
  ASSERT_TRUE(finishes(first));
  // Had the later command waited, the poll would run out after kPatience and leave saw_it false.
  EXPECT_TRUE(saw_it) << "the later command waited for the host task";
}

using conformance::Rule;

// Each row's name becomes its test name through conformance::rule_name.
const Rule kOrderRules[] = {
    {"ErrorsReachTheHandlerAtEachRaise", &errors_reach_the_handler_at_each_raise},
    {"OnlyTheLastQueueCopyRaises", &only_the_last_copy_raises},
    {"HostAccessorHoldsBackLaterCommandsOfAnyThread", &a_host_accessor_holds_back_later_commands_of_any_thread},
    {"HostAccessorWaitsForTheRunningCommand", &a_host_accessor_waits_for_the_command_running_on_its_buffer},
    {"ReadersShareABuffer", &readers_share_a_buffer},
    {"CommandNeedingItsOwnThreadsHostAccessorIsRefused", &a_command_needing_its_own_threads_host_accessor_is_refused},
    {"HostAccessorKeepsTheStorageAlive", &a_host_accessor_keeps_the_storage_alive},
    {"HostTaskMayWaitForALaterCommandOfItsQueue", &a_host_task_may_wait_for_a_later_command_of_its_queue},
};

class OrderRules : public RuntimeTest, public ::testing::WithParamInterface<Rule> {};

// RuntimeTest resets the runtime before and after each row, so a row that calls set_devices does
// not affect the next.
TEST_P(OrderRules, Hold) { GetParam().check(); }

INSTANTIATE_TEST_SUITE_P(Conformance, OrderRules, ::testing::ValuesIn(kOrderRules),
                         conformance::rule_name);

}  // namespace
