// One thread submitting kernels while another fills other buffers of the same queue through
// host accessors: the lighting object's two preparation tasks do exactly this.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include <sycl/sycl.hpp>

#include "control_fixture.hpp"

namespace {

class ConcurrentAccess : public RuntimeTest {};

TEST_F(ConcurrentAccess, KernelsAndHostWritesOnOneQueueFromTwoThreads) {
  hostsycl::control::set_devices({hostsycl::control::host_device_config(), hostsycl::control::cuda_gpu_config()});
  for (const sycl::device& device : {sycl::device(sycl::cpu_selector_v), sycl::device(sycl::gpu_selector_v)}) {
    SCOPED_TRACE(device.get_info<sycl::info::device::name>());
    sycl::queue q(device, sycl::property::queue::in_order{});
    constexpr int kernels = 200;
    constexpr std::size_t cells = 1 << 15;  // large enough for a parallel team
    constexpr int host_buffers = 64;

    sycl::buffer<int, 1> counts{sycl::range<1>(cells)};
    q.submit([&](sycl::handler& cgh) {
      sycl::accessor c(counts, cgh, sycl::write_only, sycl::no_init);
      cgh.parallel_for(sycl::range<1>(cells), [=](sycl::id<1> i) { c[i] = 0; });
    });
    std::vector<sycl::buffer<float, 1>> filled;
    for (int b = 0; b < host_buffers; ++b) filled.emplace_back(sycl::range<1>(cells));

    // The writer holds a host accessor while every kernel is submitted: a live host accessor on
    // one buffer must not hold up commands on others (waited for at most 30 s, not forever).
    std::mutex m;
    std::condition_variable changed;
    bool holding = false, submitted = false;
    std::thread submitter([&] {
      {
        std::unique_lock lock(m);
        changed.wait(lock, [&] { return holding; });
      }
      for (int k = 0; k < kernels; ++k) {
        q.submit([&](sycl::handler& cgh) {
          sycl::accessor c(counts, cgh, sycl::read_write);
          cgh.parallel_for(sycl::range<1>(cells), [=](sycl::id<1> i) { c[i] += 1; });
        });
      }
      std::lock_guard lock(m);
      submitted = true;
      changed.notify_all();
    });
    bool submitted_while_held = false;
    std::thread writer([&] {
      for (int b = 0; b < host_buffers; ++b) {
        sycl::host_accessor out(filled[b], sycl::write_only, sycl::no_init);
        if (b == 0) {
          std::unique_lock lock(m);
          holding = true;
          changed.notify_all();
          submitted_while_held = changed.wait_for(lock, std::chrono::seconds(30), [&] { return submitted; });
        }
        for (std::size_t i = 0; i < cells; ++i) out[i] = static_cast<float>(b) * 1e6f + static_cast<float>(i);
      }
    });
    submitter.join();
    writer.join();
    q.wait_and_throw();
    EXPECT_TRUE(submitted_while_held);

    sycl::host_accessor c(counts, sycl::read_only);
    for (std::size_t i = 0; i < cells; ++i) ASSERT_EQ(c[i], kernels) << "cell " << i;
    for (int b = 0; b < host_buffers; ++b) {
      sycl::host_accessor in(filled[b], sycl::read_only);
      for (std::size_t i = 0; i < cells; ++i)
        ASSERT_EQ(in[i], static_cast<float>(b) * 1e6f + static_cast<float>(i)) << "buffer " << b << " cell " << i;
    }
  }
}

}  // namespace
