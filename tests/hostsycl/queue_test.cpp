/*
 * Tests how a queue delivers errors and runs commands. Kernel exceptions stay pending until
 * wait_and_throw, throw_asynchronous or the loss of the queue's last handle. They then reach the
 * queue's handler, or its context's, as one batch in submission order, while errors found while
 * building a command are thrown at once. Recorder turns each handler call into one batch of texts
 * tagged by exception type, so a test can count calls and check their order. Other tests cover
 * copy and fill shortcuts with event dependencies, and one in-order queue fed from two threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sycl/sycl.hpp>

#include "control_fixture.hpp"

namespace {

// Collects the texts of the errors of each handler call, one batch per call.
struct Recorder {
  std::vector<std::vector<std::string>> batches;
  sycl::async_handler handler() {
    // Captures this, so each Recorder is declared before its queues and outlives them, as queue
    // destruction can still call the handler.
    return [this](sycl::exception_list list) {
      std::vector<std::string> batch;
      for (const auto& e : list) {
        try {
          std::rethrow_exception(e);
        } catch (const sycl::exception& x) {
          // sycl::exception derives from std::exception, so it must be caught first to get its own
          // tag.
          batch.push_back(std::string("sycl:") + x.what());
        } catch (const std::exception& x) {
          batch.push_back(std::string("std:") + x.what());
        }
      }
      // Pushed even for an empty list, so any call at all shows as a batch.
      batches.push_back(batch);
    };
  }
};

TEST(Queue, KernelExceptionsAreDeliveredInOrderAtTheNextRaise) {
  Recorder rec;
  sycl::queue q(sycl::cpu_selector_v, rec.handler(), sycl::property::queue::in_order{});
  EXPECT_TRUE(q.is_in_order());
  EXPECT_TRUE(q.has_property<sycl::property::queue::in_order>());
  q.single_task([] { throw sycl::exception(sycl::errc::kernel, "first"); });
  q.parallel_for(sycl::range<1>(100000), [](sycl::id<1> i) {
    if (i[0] == 77777) throw std::runtime_error("second");
  });
  q.submit([](sycl::handler& h) { h.single_task([] { throw sycl::exception(sycl::errc::runtime, "third"); }); });
  q.wait();
  EXPECT_TRUE(rec.batches.empty()) << "wait does not raise";
  q.wait_and_throw();
  ASSERT_EQ(rec.batches.size(), 1u);
  EXPECT_EQ(rec.batches[0], (std::vector<std::string>{"sycl:first", "std:second", "sycl:third"}));
  // Nothing pending: the handler is not called.
  q.throw_asynchronous();
  q.wait_and_throw();
  EXPECT_EQ(rec.batches.size(), 1u);
}

TEST(Queue, DestroyingTheLastCopyRaisesThePendingErrors) {
  Recorder rec;
  {
    sycl::queue q(rec.handler());
    {
      sycl::queue copy = q;
      EXPECT_EQ(copy, q);
      q.single_task([] { throw sycl::exception(sycl::errc::kernel, "k"); });
    }
    EXPECT_TRUE(rec.batches.empty());  // a copy went, the queue lives on

    // Assigning over the last handle counts as destroying it; over a copy it does not.
    sycl::queue other(rec.handler());
    // victim is a copy of q, so assigning other over it leaves q and its pending "k" alone.
    sycl::queue victim = q;
    victim = other;
    EXPECT_TRUE(rec.batches.empty());
    sycl::queue last(rec.handler());
    last.single_task([] { throw sycl::exception(sycl::errc::kernel, "k2"); });
    // last is the only handle of its queue: the assignment delivers "k2" at once.
    last = other;
    ASSERT_EQ(rec.batches.size(), 1u);
    EXPECT_EQ(rec.batches[0], std::vector<std::string>{"sycl:k2"});
  }
  // Destroying q at the end of the scope delivered "k" as the second batch.
  ASSERT_EQ(rec.batches.size(), 2u);
  EXPECT_EQ(rec.batches[1], std::vector<std::string>{"sycl:k"});
}

TEST(Queue, HandlerExceptionsLeaveTheRaiseButNeverTheDestructor) {
  auto throwing = [](sycl::exception_list) { throw std::logic_error("from handler"); };
  sycl::queue q(throwing);
  q.single_task([] { throw std::runtime_error("x"); });
  // The handler's own exception leaves wait_and_throw and throw_asynchronous to the caller.
  EXPECT_THROW(q.wait_and_throw(), std::logic_error);
  q.single_task([] { throw std::runtime_error("y"); });
  EXPECT_THROW(q.throw_asynchronous(), std::logic_error);
  {
    sycl::queue copy = q;
    // "z" is left pending on q with a handler that throws; the test passes only if no destruction
    // lets that exception out.
    q.single_task([] { throw std::runtime_error("z"); });
  }  // the handler throws inside the destructor: swallowed
  SUCCEED();
}

TEST(Queue, FallsBackToTheContextsHandler) {
  Recorder rec;
  const sycl::device d = sycl::device::get_devices().at(0);
  sycl::context ctx(d, rec.handler());
  // Built without a handler, the queue reports to the context's.
  sycl::queue q(ctx, d);
  q.single_task([] { throw sycl::exception(sycl::errc::kernel, "ctx"); });
  q.throw_asynchronous();
  ASSERT_EQ(rec.batches.size(), 1u);
  EXPECT_EQ(rec.batches[0], std::vector<std::string>{"sycl:ctx"});
}

TEST(Queue, CommandGroupErrorsAreSynchronous) {
  Recorder rec;
  sycl::queue q(rec.handler());
  EXPECT_THROW(q.submit([](sycl::handler&) { throw std::runtime_error("cgf"); }), std::runtime_error);
  // A null destination with a nonzero size throws from the call; the same with size 0 is accepted.
  EXPECT_THROW(q.memcpy(nullptr, &rec, 4), sycl::exception);
  EXPECT_THROW(q.memset(nullptr, 0, 4), sycl::exception);
  q.memcpy(nullptr, nullptr, 0);  // nothing to copy
  q.wait_and_throw();
  EXPECT_TRUE(rec.batches.empty());
  // A queue on a device outside its context is refused.
  hostsycl::control::set_devices({hostsycl::control::host_device_config(), hostsycl::control::cuda_gpu_config()});
  const auto devs = sycl::device::get_devices();
  EXPECT_THROW(sycl::queue(sycl::context(devs[0]), devs[1]), sycl::exception);
  hostsycl::control::reset();
}

TEST(Queue, CopyCommandsAndShortcuts) {
  sycl::queue q;
  std::vector<int> a(1000), b(1000, -1);
  for (int i = 0; i < 1000; ++i) a[i] = i;
  q.memcpy(b.data(), a.data(), 500 * sizeof(int)).wait();
  EXPECT_EQ(b[499], 499);
  EXPECT_EQ(b[500], -1);
  q.copy(a.data() + 500, b.data() + 500, 500);
  EXPECT_EQ(b[999], 999);
  q.memset(b.data(), 0, 10 * sizeof(int));
  EXPECT_EQ(b[9], 0);
  EXPECT_EQ(b[10], 10);
  q.fill(b.data(), 7, 3);
  EXPECT_EQ(b[2], 7);
  EXPECT_EQ(b[3], 0);
  sycl::event e = q.fill(b.data(), 5, 2);
  // fill set b[0] and b[1] to 5; (5 + 1) · 2 = 12 shows that the add ran before the doubling.
  q.parallel_for(sycl::range<1>(2), e, [=, p = b.data()](sycl::id<1> i) { p[i] += 1; });
  q.parallel_for(2, std::vector<sycl::event>{e}, [p = b.data()](sycl::item<1> it) { p[it.get_id(0)] *= 2; });
  EXPECT_EQ(b[0], 12);
  EXPECT_EQ(b[1], 12);
}

TEST(Queue, TwoThreadsSubmittingToOneQueueRunEveryCommandOnce) {
  sycl::queue q(sycl::property::queue::in_order{});
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::vector<long> counts(2, 0);
  auto work = [&](int t) {
    for (int k = 0; k < 200; ++k) {
      q.submit([&](sycl::handler& h) {
        h.single_task([&] {
          // fetch_add returns the earlier count: nonzero means another single_task of the queue
          // was running.
          if (running.fetch_add(1) != 0) overlapped = true;
          counts[t] += 1;
          running.fetch_sub(1);
        });
      });
    }
  };
  std::thread t0(work, 0), t1(work, 1);
  t0.join();
  t1.join();
  EXPECT_EQ(counts[0], 200);
  EXPECT_EQ(counts[1], 200);
  EXPECT_FALSE(overlapped) << "commands of one queue never overlap";
}

}  // namespace
