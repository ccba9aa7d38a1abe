// The host-memory budget that an operation announces on a graphics processor without host-unified
// memory whose name contains "Graphics": Orvo.AdaptiveCpp keeps its name rule (not a discrete GPU:
// the estimate, 68 bytes per cell here), Orvo.oneAPI has none (a discrete GPU: 64 MiB). Built
// into the device export tests of each deliverable.
#include "device_library.hpp"
#include "host_library.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(GraphicsNamedGpu, BudgetFollowsTheDeliverablesDiscreteRule) {
    namespace control = hostsycl::control;
    control::reset();
    device_config gpu = control::cuda_gpu_config();
    gpu.backend = sycl::backend::level_zero;
    gpu.name = "Intel(R) Arc(TM) A770 Graphics";
    gpu.vendor = "Intel(R) Corporation";
    gpu.vendor_id = 32902;
    gpu.driver_version = "1.3.26241";
    gpu.host_unified_memory = false;
    gpu.global_mem_size = std::uint64_t{4} << 30;
    control::set_devices({gpu});
#if ORVO_ONEAPI
    const char* const type_name = "GpuDiscrete";
    const std::string budget = std::to_string(64u << 20);
#else
    const char* const type_name = "GpuIntegrated";
    const std::string budget = std::to_string(68u << 20);
#endif
    const std::string spec = std::string(type_name) + "/Level Zero/Intel(R) Corporation/" + gpu.name + "/32902";
    const HostCallbacks callbacks = test_host::recording_callbacks();
    QueueHandle queue = device_exports().create_queue(spec.c_str(), &callbacks);
    ASSERT_NE(queue, nullptr) << spec;

    // 1024 x 1024 cells: an estimate of 68 MiB; the host stops the run at its first chance.
    static const auto thermal = test_host::library_export<decltype(&::ThermalSimulation)>("ThermalSimulation");
    const int side = 1024;
    std::vector<float> heights(side * side, 1.0f), loose(side * side), weathered(side * side);
    ThermalParameters p{};
    p.width = side;
    p.height = side;
    p.amount = 0.02f;
    p.weathering_rate = 3.0f;
    p.talus_angle = 30.0f;
    p.feature_size = 8.0f;
    p.world_size = 1024.0f;
    p.height_scale = 1.0f;
    test_host::recorded().clear();
    test_host::cancel_at_call(1);
    EXPECT_EQ(thermal(queue, heights.data(), loose.data(), weathered.data(), nullptr, nullptr, &p, &callbacks), 1);
    test_host::cancel_at_call(0);
    ASSERT_FALSE(test_host::recorded().empty());
    EXPECT_EQ(test_host::recorded().front(), "reserved " + budget);
    EXPECT_EQ(test_host::recorded().back(), "released " + budget);
    device_exports().destroy_queue(queue);
    control::reset();
}

}  // namespace
