// Runs with HOSTSYCL_DEVICES set (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <sycl/sycl.hpp>

#include <hostsycl/control.hpp>

namespace {

TEST(EnvDevices, TheListAndFaultsComeFromTheEnvironment) {
  const auto d = sycl::device::get_devices();
  // The three devices and their descriptions are read from HOSTSYCL_DEVICES when the process
  // starts.
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].get_info<sycl::info::device::name>(), "AdaptiveCpp OpenMP host device");
  EXPECT_EQ(d[1].get_info<sycl::info::device::name>(), "Sim GPU");
  EXPECT_EQ(d[1].get_backend(), sycl::backend::ext_oneapi_cuda);
  EXPECT_EQ(d[1].get_info<sycl::info::device::global_mem_size>(), 2ull << 30);
  EXPECT_EQ(d[1].get_info<sycl::ext::hostsycl::info::device::architecture>(), "sm_86");
  EXPECT_TRUE(d[2].is_accelerator());
  EXPECT_EQ(d[2].get_backend(), sycl::backend::opencl);
  EXPECT_EQ(d[2].get_info<sycl::info::device::vendor>(), "V");
  EXPECT_EQ(d[2].get_info<sycl::info::device::vendor_id>(), 7u);
  EXPECT_FALSE(d[2].get_info<sycl::info::device::is_available>());

  // fault:device_alloc=2: the second device allocation fails.
  sycl::queue q(d[1]);
  void* a = sycl::malloc_device(16, q);
  void* b = sycl::malloc_device(16, q);
  EXPECT_NE(a, nullptr);
  // The injected fault makes the second allocation return null rather than throw; the first still
  // succeeds.
  EXPECT_EQ(b, nullptr);
  sycl::free(a, q);

  // reset() returns to the configuration the process started with, without its faults.
  hostsycl::control::set_devices({hostsycl::control::host_device_config()});
  hostsycl::control::reset();
  // Three devices again: reset ignores the set_devices just before and restores the list the
  // environment gave.
  EXPECT_EQ(sycl::device::get_devices().size(), 3u);
}

}  // namespace
