/*
 * Checks the devices the runtime reports: by default a single host processor device with fixed
 * descriptions, and after control::set_devices a simulated list kept in the given order.
 * Selectors, device filters, platforms and contexts are checked against that list. Each test runs
 * under RuntimeTest, which resets the configuration before and after, so one test's set_devices
 * does not reach the next. Device handles taken before a reconfiguration keep their old
 * description, while new listings show the new devices.
 */
#include <gtest/gtest.h>

#include <sycl/sycl.hpp>

#include "control_fixture.hpp"

namespace {

using DeviceTest = RuntimeTest;
namespace control = hostsycl::control;

TEST_F(DeviceTest, DefaultIsTheHostProcessorAlone) {
  const auto devices = sycl::device::get_devices();
  ASSERT_EQ(devices.size(), 1u);
  const sycl::device& d = devices[0];
  EXPECT_EQ(d.get_info<sycl::info::device::name>(), "AdaptiveCpp OpenMP host device");
  EXPECT_EQ(d.get_info<sycl::info::device::vendor>(), "the AdaptiveCpp project");
  EXPECT_EQ(d.get_backend(), sycl::backend::omp);
  EXPECT_TRUE(d.is_cpu());
  EXPECT_FALSE(d.is_gpu());
  EXPECT_EQ(d.get_info<sycl::info::device::device_type>(), sycl::info::device_type::cpu);
  EXPECT_TRUE(d.has(sycl::aspect::cpu));
  EXPECT_TRUE(d.has(sycl::aspect::usm_device_allocations));
  EXPECT_TRUE(d.has(sycl::aspect::usm_host_allocations));
  EXPECT_FALSE(d.has(sycl::aspect::gpu));
  EXPECT_TRUE(d.get_info<sycl::info::device::host_unified_memory>());
  EXPECT_TRUE(d.get_info<sycl::info::device::is_available>());
  // More than 1 << 28 bytes, that is 256 MiB, of global memory.
  EXPECT_GT(d.get_info<sycl::info::device::global_mem_size>(), std::uint64_t{1} << 28);
  EXPECT_EQ(d.get_info<sycl::info::device::max_work_group_size>(), 1024u);
  EXPECT_GE(d.get_info<sycl::info::device::local_mem_size>(), 64u * 1024u);
  // The host device offers only sub-groups of size 1.
  EXPECT_EQ(d.get_info<sycl::info::device::sub_group_sizes>(), std::vector<std::size_t>{1});
  // The standard selectors find it; there is no graphics processor.
  EXPECT_EQ(sycl::device(sycl::cpu_selector_v), d);
  EXPECT_EQ(sycl::device(sycl::default_selector_v), d);
  // With no graphics device in the list, the GPU selector throws instead of falling back to the
  // processor.
  EXPECT_THROW(sycl::device{sycl::gpu_selector_v}, sycl::exception);
}

TEST_F(DeviceTest, SimulatedDevicesKeepTheirOrderAndDescriptions) {
  auto acc = control::host_device_config();
  acc.type = sycl::info::device_type::accelerator;
  acc.backend = sycl::backend::opencl;
  acc.name = "Accel";
  acc.host_processor = false;
  // gpu() changes only the name and memory size of the GPU defaults, so the backend, vendor id,
  // driver version and architecture checked for devices[0] below come from those defaults.
  auto hip = gpu("Radeon", 1ull << 30);
  hip.backend = sycl::backend::ext_oneapi_hip;
  hip.architecture = "gfx1030";
  // The order given here is the order get_devices returns: GPU, host, accelerator, second GPU.
  control::set_devices({gpu("First GPU", 8ull << 30), control::host_device_config(), acc, hip});

  const auto devices = sycl::device::get_devices();
  ASSERT_EQ(devices.size(), 4u);
  EXPECT_EQ(devices[0].get_info<sycl::info::device::name>(), "First GPU");
  EXPECT_EQ(devices[0].get_backend(), sycl::backend::ext_oneapi_cuda);
  EXPECT_EQ(devices[0].get_info<sycl::info::device::vendor_id>(), 4318u);
  EXPECT_EQ(devices[0].get_info<sycl::info::device::driver_version>(), "12040");
  EXPECT_EQ(devices[0].get_info<sycl::ext::hostsycl::info::device::architecture>(), "sm_86");
  EXPECT_FALSE(devices[0].get_info<sycl::info::device::host_unified_memory>());
  EXPECT_EQ(devices[0].get_info<sycl::info::device::global_mem_size>(), 8ull << 30);
  EXPECT_TRUE(devices[0].is_gpu());
  EXPECT_TRUE(devices[0].has(sycl::aspect::gpu));
  EXPECT_TRUE(devices[1].is_cpu());
  EXPECT_TRUE(devices[2].is_accelerator());
  EXPECT_EQ(devices[2].get_backend(), sycl::backend::opencl);
  EXPECT_EQ(devices[3].get_backend(), sycl::backend::ext_oneapi_hip);
  EXPECT_EQ(devices[3].get_info<sycl::ext::hostsycl::info::device::architecture>(), "gfx1030");

  // Listing again gives the same devices in the same order; filters keep that order.
  EXPECT_EQ(sycl::device::get_devices(), devices);
  const auto gpus = sycl::device::get_devices(sycl::info::device_type::gpu);
  ASSERT_EQ(gpus.size(), 2u);
  // The GPU filter returns indices 0 and 3 in list order.
  EXPECT_EQ(gpus[0], devices[0]);
  EXPECT_EQ(gpus[1], devices[3]);

  // Selectors: the first of the best-scoring devices.
  EXPECT_EQ(sycl::device(sycl::gpu_selector_v), devices[0]);
  EXPECT_EQ(sycl::device(sycl::cpu_selector_v), devices[1]);
  // Both GPUs score alike for the default selector, so the first listed one wins over the
  // processor.
  EXPECT_EQ(sycl::device(sycl::default_selector_v), devices[0]);

  // One platform per backend, in order of first appearance.
  const auto platforms = sycl::platform::get_platforms();
  // Four backends among the four devices, so four platforms, each holding one device.
  ASSERT_EQ(platforms.size(), 4u);
  EXPECT_EQ(platforms[0].get_backend(), sycl::backend::ext_oneapi_cuda);
  EXPECT_EQ(platforms[0].get_devices().size(), 1u);
  EXPECT_EQ(devices[3].get_platform().get_backend(), sycl::backend::ext_oneapi_hip);
}

TEST_F(DeviceTest, CpuSelectorThrowsWithoutAProcessorAndSkipsUnavailableDevices) {
  auto off = control::host_device_config();
  off.available = false;
  // The only processor device is marked unavailable.
  control::set_devices({gpu("Only GPU", 4ull << 30), off});
  try {
    sycl::queue q(sycl::cpu_selector_v);
    FAIL() << "no processor device is available";
  } catch (const sycl::exception& e) {
    // With no available processor, the CPU selector reports errc::runtime.
    EXPECT_EQ(e.code(), sycl::errc::runtime);
  }
  // The unavailable device is still listed, at index 1.
  EXPECT_FALSE(sycl::device::get_devices()[1].get_info<sycl::info::device::is_available>());
}

TEST_F(DeviceTest, ContextsListingTheSameDevicesInOrderAreEqual) {
  control::set_devices({control::host_device_config(), gpu("G", 4ull << 30)});
  const auto d = sycl::device::get_devices();
  const sycl::context a(d[0]);
  const sycl::context b(d[0]);
  const sycl::context ab(std::vector<sycl::device>{d[0], d[1]});
  const sycl::context ab2(std::vector<sycl::device>{d[0], d[1]});
  const sycl::context ba(std::vector<sycl::device>{d[1], d[0]});
  EXPECT_EQ(a, b);
  EXPECT_EQ(ab, ab2);
  // Contexts over the same devices in a different order are not equal.
  EXPECT_NE(ab, ba);
  EXPECT_NE(a, ab);
  // Queues made on one device separately have equal contexts.
  EXPECT_EQ(sycl::queue(d[1]).get_context(), sycl::queue(d[1]).get_context());
  EXPECT_NE(sycl::queue(d[0]).get_context(), sycl::queue(d[1]).get_context());
  // A context needs at least one device; an empty list throws.
  EXPECT_THROW(sycl::context(std::vector<sycl::device>{}), sycl::exception);
}

TEST_F(DeviceTest, DevicesObtainedBeforeAReconfigurationKeepTheirDescription) {
  const sycl::device host = sycl::device::get_devices().at(0);
  control::set_devices({gpu("G", 4ull << 30)});
  EXPECT_EQ(host.get_info<sycl::info::device::name>(), "AdaptiveCpp OpenMP host device");
  EXPECT_EQ(sycl::device::get_devices().at(0).get_info<sycl::info::device::name>(), "G");
  // The new first device is not equal to the handle obtained before set_devices.
  EXPECT_NE(sycl::device::get_devices().at(0), host);
}

}  // namespace
