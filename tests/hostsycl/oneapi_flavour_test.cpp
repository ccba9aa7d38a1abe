// What the runtime's oneAPI flavour (hostsycl_oneapi) does differently from the plain one, on the
// device list the environment gives (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <sycl/sycl.hpp>

#include <hostsycl/control.hpp>

#include <string>
#include <vector>

namespace {

// Compilation stops here unless HOSTSYCL_ONEAPI is nonzero.
static_assert(HOSTSYCL_ONEAPI, "built against the runtime's oneAPI flavour");

using capabilities = std::vector<sycl::info::execution_capability>;
constexpr auto exec_kernel = sycl::info::execution_capability::exec_kernel;
constexpr auto exec_native_kernel = sycl::info::execution_capability::exec_native_kernel;

std::string name_of(const sycl::device& d) { return d.get_info<sycl::info::device::name>(); }

TEST(OneApiFlavour, DevicesKeepTheTopologysOrderAndTheHostIsANativeCpuDevice) {
  const auto devices = sycl::device::get_devices();
  // The environment's list yields four devices, with the host processor second, between simulated
  // ones.
  ASSERT_EQ(devices.size(), 4u);
  EXPECT_EQ(name_of(devices[0]), "Sim GPU");
  // The simulated GPU reports Level Zero, while both CPU devices report the native CPU backend.
  EXPECT_EQ(devices[0].get_backend(), sycl::backend::ext_oneapi_level_zero);
  // The host processor: the plain flavour's description, on the native CPU backend.
  EXPECT_EQ(name_of(devices[1]), "AdaptiveCpp OpenMP host device");
  EXPECT_EQ(devices[1].get_info<sycl::info::device::vendor>(), "the AdaptiveCpp project");
  EXPECT_EQ(devices[1].get_backend(), sycl::backend::ext_oneapi_native_cpu);
  EXPECT_EQ(hostsycl::control::host_device_config().backend, sycl::backend::ext_oneapi_native_cpu);
  // cpu_selector_v picks the host even though the Sim CPU at index 3 is also a CPU device.
  EXPECT_EQ(sycl::device(sycl::cpu_selector_v), devices[1]);
  EXPECT_EQ(name_of(devices[2]), "Sim Accelerator");
  EXPECT_EQ(name_of(devices[3]), "Sim CPU");
  EXPECT_EQ(devices[3].get_backend(), sycl::backend::ext_oneapi_native_cpu);

  // Filtering by type keeps the order of the full list.
  const auto cpus = sycl::device::get_devices(sycl::info::device_type::cpu);
  ASSERT_EQ(cpus.size(), 2u);
  EXPECT_EQ(cpus[0], devices[1]);
  EXPECT_EQ(cpus[1], devices[3]);
}

TEST(OneApiFlavour, ExecutionCapabilitiesAreAnsweredAndFailLikeOtherQueries) {
  const auto devices = sycl::device::get_devices();
  ASSERT_EQ(devices.size(), 4u);
  using query = sycl::info::device::execution_capabilities;
  EXPECT_EQ(devices[0].get_info<query>(), capabilities{});                                  // exec=
  EXPECT_EQ(devices[1].get_info<query>(), capabilities{exec_kernel});                       // default
  EXPECT_EQ(devices[2].get_info<query>(), (capabilities{exec_native_kernel, exec_kernel}));  // as listed
  // query_fault_query=execution_capabilities: that query throws, the others answer.
  EXPECT_THROW(devices[3].get_info<query>(), sycl::exception);
  // After the throwing query the same device still answers the name query.
  EXPECT_EQ(name_of(devices[3]), "Sim CPU");
}

TEST(OneApiFlavour, AContextEqualsOnlyItself) {
  const sycl::device host(sycl::cpu_selector_v);
  const sycl::context a(host);
  const sycl::context copy = a;
  EXPECT_TRUE(a == copy);
  // Equality goes by identity: a copy compares equal, a second context on the same device does
  // not.
  EXPECT_FALSE(a == sycl::context(host));  // same devices in the same order: another context
  EXPECT_TRUE(a != sycl::context(host));

  const sycl::queue q(host);
  // A copied queue shares its context; each new queue on the device gets a new one.
  EXPECT_TRUE(q.get_context() == sycl::queue(q).get_context());
  EXPECT_FALSE(q.get_context() == sycl::queue(host).get_context());
}

TEST(OneApiFlavour, DestroyingAQueueRaisesNothing) {
  std::vector<std::string> reported;
  auto handler = [&](sycl::exception_list errors) {
    for (const auto& e : errors) {
      try {
        std::rethrow_exception(e);
      } catch (const sycl::exception& x) {
        reported.push_back(x.what());
      }
    }
  };
  // record_async_error below leaves this error pending on q, reported under the text "pending".
  const hostsycl::control::fault error{hostsycl::control::fault_kind::sycl_error, "pending", sycl::errc::runtime};
  {
    sycl::queue q(sycl::cpu_selector_v, handler);
    hostsycl::control::record_async_error(q, error);
    { sycl::queue copy = q; }
    // Destroying the copy raised nothing, as q still holds the queue.
    EXPECT_TRUE(reported.empty());
    q.wait_and_throw();  // the raise itself still delivers
    ASSERT_EQ(reported, std::vector<std::string>{"pending"});
    // A second error, left pending when the last handles of q go.
    hostsycl::control::record_async_error(q, error);
    sycl::queue other(sycl::cpu_selector_v, handler);
    q = other;  // over the last handle
  }  // and the destruction of the last handles
  // Only the error delivered by wait_and_throw reached the handler; neither assigning over q nor
  // destroying the last handles reported the second, unlike the behaviour tested in
  // queue_test.cpp.
  EXPECT_EQ(reported.size(), 1u);
}

}  // namespace
