// The device exports of Orvo.oneAPI, loaded with dlopen, over simulated device topologies: its
// driver gates, capability filter, type codes and backend names, and the queue walk it shares
// with the other deliverable.
#include "device_library.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace control = hostsycl::control;
using sycl::backend;

// One gibibyte, 2^30 bytes: the capability filter lists a device with exactly this much global
// memory and drops one with a byte less, and intel_gpu gives its devices 16 of them.
constexpr std::uint64_t gib = std::uint64_t{1} << 30;

// A graphics processor of Intel's: vendor "Intel(R) Corporation", identifier 32902, 16 GiB.
device_config intel_gpu(backend b, std::string name, std::string driver, bool shares_memory = false) {
    // Starts from the simulated CUDA GPU, so every field not set below keeps that configuration's
    // value; callers change type or vendor afterwards with of_type and with_vendor.
    device_config c = control::cuda_gpu_config();
    c.backend = b;
    c.name = std::move(name);
    c.vendor = "Intel(R) Corporation";
    c.vendor_id = 32902;
    c.driver_version = std::move(driver);
    c.architecture.clear();
    // Shared memory marks an integrated GPU: with it, the OpenCL driver "31.0.101.4312" is
    // outdated and the record gets type code 3; without it, the same driver is current and the
    // code is 4.
    c.host_unified_memory = shares_memory;
    c.global_mem_size = 16 * gib;
    return c;
}

device_config of_type(device_config c, sycl::info::device_type type) {
    c.type = type;
    return c;
}

device_config with_vendor(device_config c, std::string vendor) {
    c.vendor = std::move(vendor);
    return c;
}

using OneApiDevices = DeviceExportsTest;

// Listed with the driver current, listed outdated, or left out (its driver version unreadable).
enum class Gate { current, outdated, dropped };

// Each case scans a single device. Level Zero drivers read as major.minor numbers, current from
// 1.3 up ("1.30" has minor 30), for every device type. A version with no dot, or an empty one,
// still lists as outdated, but text, an empty minor or a major of 2147483648 drops the device.
TEST_F(OneApiDevices, DriverGatesOfLevelZeroAndIntelGraphicsOnOpenCL) {
    using sycl::info::device_type;
    struct Case {
        const char* what;
        device_config device;
        Gate gate;
    };
    const Case cases[] = {
        {"L0 1.3.26241", intel_gpu(backend::level_zero, "A", "1.3.26241"), Gate::current},
        {"L0 1.2.9", intel_gpu(backend::level_zero, "A", "1.2.9"), Gate::outdated},
        {"L0 0.9", intel_gpu(backend::level_zero, "A", "0.9"), Gate::outdated},
        {"L0 2.0", intel_gpu(backend::level_zero, "A", "2.0"), Gate::current},
        {"L0 1.30 (minor read as a number)", intel_gpu(backend::level_zero, "A", "1.30"), Gate::current},
        {"L0 without '.'", intel_gpu(backend::level_zero, "A", "26241"), Gate::outdated},
        {"L0 empty", intel_gpu(backend::level_zero, "A", ""), Gate::outdated},
        {"L0 not a number", intel_gpu(backend::level_zero, "A", "abc"), Gate::dropped},
        {"L0 empty minor", intel_gpu(backend::level_zero, "A", "1."), Gate::dropped},
        {"L0 major beyond 32 bits", intel_gpu(backend::level_zero, "A", "2147483648.0"), Gate::dropped},
        {"L0 CPU 1.2 (every L0 device)", of_type(intel_gpu(backend::level_zero, "A", "1.2"), device_type::cpu),
         Gate::outdated},
        {"OpenCL iGPU 101.4313", intel_gpu(backend::opencl, "A", "31.0.101.4313", true), Gate::current},
        {"OpenCL iGPU 101.4312", intel_gpu(backend::opencl, "A", "31.0.101.4312", true), Gate::outdated},
        {"OpenCL iGPU 102.0", intel_gpu(backend::opencl, "A", "31.0.102.0", true), Gate::current},
        {"OpenCL iGPU 100.9999", intel_gpu(backend::opencl, "A", "31.0.100.9999", true), Gate::outdated},
        {"OpenCL iGPU, text after the number", intel_gpu(backend::opencl, "A", "31.0.101.4313 (beta)", true),
         Gate::current},
        {"OpenCL iGPU, three fields", intel_gpu(backend::opencl, "A", "31.0.101", true), Gate::dropped},
        {"OpenCL iGPU, no build number", intel_gpu(backend::opencl, "A", "31.0.x.4313", true), Gate::dropped},
        {"OpenCL custom device of Intel's", of_type(intel_gpu(backend::opencl, "A", "1.0.1.1"), device_type::custom),
         Gate::outdated},
        {"OpenCL discrete GPU", intel_gpu(backend::opencl, "A", "31.0.101.4312"), Gate::current},
        {"OpenCL discrete GPU, unreadable", intel_gpu(backend::opencl, "A", "3.0"), Gate::current},
        {"OpenCL CPU", of_type(intel_gpu(backend::opencl, "A", "31.0.101.4312", true), device_type::cpu), Gate::current},
        {"OpenCL accelerator", of_type(intel_gpu(backend::opencl, "A", "1.2", true), device_type::accelerator),
         Gate::current},
        {"OpenCL iGPU of another vendor", with_vendor(intel_gpu(backend::opencl, "A", "31.0.101.4312", true), "AMD"),
         Gate::current},
        {"OpenCL iGPU, 'intel' in lower case", with_vendor(intel_gpu(backend::opencl, "A", "1", true), "intel corp"),
         Gate::current},
        {"CUDA, no gate here", intel_gpu(backend::cuda, "A", "r550"), Gate::current},
        {"HIP, no gate here", intel_gpu(backend::hip, "A", "1"), Gate::current},
    };
    // With kernels that compute nothing, an outdated device is still listed: it is not tested.
    for (const bool kernels_fail : {false, true}) {
        for (const Case& c : cases) {
            // Reset before each case, so the kernel fault armed for the previous case cannot reach
            // this scan.
            control::reset();
            control::set_devices({c.device});
            if (kernels_fail) control::fail_next_kernels(1000, control::kernel_fault_kind::skip);
            const std::vector<Listed> scanned = scan_devices();
            // A current device is listed only after its kernel test passes, an outdated one
            // without a test, and a dropped one never.
            const bool listed = c.gate == Gate::outdated || (c.gate == Gate::current && !kernels_fail);
            ASSERT_EQ(scanned.size(), listed ? 1u : 0u) << c.what << (kernels_fail ? ", kernels fail" : "");
            if (listed) {
                EXPECT_EQ(scanned[0].driver_outdated, c.gate == Gate::outdated ? 1 : 0) << c.what;
            }
        }
    }
}

// Devices each rejected for one reason, and the key a rejection records to hide the same GPU under
// a later backend.
TEST_F(OneApiDevices, CapabilityFilterAndRejectedKeys) {
    using capability = sycl::info::execution_capability;
    device_config small = intel_gpu(backend::opencl, "Small", "1");
    // One byte under 2^30 is rejected and exactly 2^30 listed, so the limit is inclusive.
    small.global_mem_size = gib - 1;
    device_config exact = intel_gpu(backend::opencl, "Exact", "1");
    exact.global_mem_size = gib;
    device_config unavailable = intel_gpu(backend::level_zero, "Unavailable", "1.3");
    unavailable.available = false;
    device_config no_usm = intel_gpu(backend::level_zero, "No USM", "1.3");
    no_usm.aspects.clear();
    device_config native_only = intel_gpu(backend::opencl, "Native kernels only", "1");
    // OpenCL needs exec_kernel, and exec_native_kernel alone is not enough; Level Zero passes with
    // no capabilities.
    native_only.execution_capabilities = {capability::exec_native_kernel};
    device_config level_zero_no_caps = intel_gpu(backend::level_zero, "L0 without capabilities", "1.3");
    level_zero_no_caps.execution_capabilities.clear();
    device_config throwing = intel_gpu(backend::level_zero, "Twin", "1.3");
    // Only the global_mem_size query throws; the device is dropped without recording its key, so
    // the OpenCL twin after it is still listed.
    throwing.query_fault = {control::fault_kind::sycl_error, "query refused"};
    throwing.query_fault_query = "global_mem_size";
    device_config rejected_twin = intel_gpu(backend::level_zero, "Twin", "1.3");
    // The OpenCL twin differs in backend, driver and memory size yet is skipped, so none of these
    // enter the key.
    rejected_twin.global_mem_size = gib - 1;
    const device_config twin = intel_gpu(backend::opencl, "Twin", "1");

    struct Case {
        const char* what;
        std::vector<device_config> devices;
        std::vector<std::string> listed;  // names, in order
    };
    const Case cases[] = {
        {"2^30 bytes and one less", {small, exact}, {"Exact"}},
        {"unavailable", {unavailable}, {}},
        {"no device USM allocations", {no_usm}, {}},
        {"OpenCL without exec_kernel", {native_only}, {}},
        {"Level Zero needs no exec_kernel", {level_zero_no_caps}, {"L0 without capabilities"}},
        {"a throwing query drops the device unrecorded", {throwing, twin}, {"Twin"}},
        {"a rejection records the key: the same GPU under OpenCL is skipped", {rejected_twin, twin}, {}},
        {"one GPU under Level Zero and OpenCL is listed twice",
         {intel_gpu(backend::level_zero, "Twin", "1.3"), twin, exact},
         {"Twin", "Twin", "Exact"}},
    };
    // set_devices replaces the topology with no reset. The last case lists Twin although the case
    // before skipped it, so keys do not outlast a scan, and an accepted device records none, hence
    // Twin twice.
    for (const Case& c : cases) {
        control::set_devices(c.devices);
        std::vector<std::string> names;
        for (const Listed& r : scan_devices()) names.push_back(r.name);
        EXPECT_EQ(names, c.listed) << c.what;
    }

    // A failed kernel test records the key too: the same GPU under the next backend is not tested.
    control::set_devices({intel_gpu(backend::level_zero, "Twin", "1.3"), twin});
    // Only the first kernel fails, so the OpenCL twin would pass; it goes untested because of the
    // key recorded for the failed Level Zero device.
    control::fail_next_kernels(1, control::kernel_fault_kind::skip);
    EXPECT_TRUE(scan_devices().empty());
}

// All nine devices are listed, in order. Type codes: 1 host, 2 CPU, 3 shared-memory GPU, 4 other
// GPUs on any backend, 5 accelerator, 0 custom.
TEST_F(OneApiDevices, TypeCodesAndBackendNames) {
    using sycl::info::device_type;
    device_config native = control::host_device_config();
    device_config opencl_cpu = of_type(intel_gpu(backend::opencl, "Xeon", "31.0.101.1", true), device_type::cpu);
    device_config custom = of_type(intel_gpu(backend::opencl, "Custom", "1"), device_type::custom);
    custom.vendor = "Other";
    custom.vendor_id = 7;
    device_config other = intel_gpu(backend::ext_other, "Elsewhere", "1");
    other.vendor_id = 0;
    const std::vector<device_config> topology = {
        native,
        opencl_cpu,
        intel_gpu(backend::level_zero, "Intel(R) UHD Graphics 770", "1.3", true),
        intel_gpu(backend::level_zero, "Intel(R) Arc(TM) A770 Graphics", "1.3"),  // no name rule here
        of_type(intel_gpu(backend::opencl, "FPGA Emulator", "1"), device_type::accelerator),
        custom,
        intel_gpu(backend::cuda, "NVIDIA GeForce RTX 4090", "12039"),
        intel_gpu(backend::hip, "AMD Radeon PRO W7900", "1"),
        other,
    };
    control::set_devices(topology);
    const device_config host = control::host_device_config();
    // Fields: type code, backend name, vendor, brand, vendor id as decimal text, two zeros, empty
    // text. The host takes vendor and brand from host_vendor_text and host_brand_text; ext_other
    // is named "Unknown".
    const std::vector<Listed> expected = {
        {1, "Native", host_vendor_text(), host_brand_text(), std::to_string(host.vendor_id), 0, 0, ""},
        {2, "OpenCL", "Intel(R) Corporation", "Xeon", "32902", 0, 0, ""},
        {3, "Level Zero", "Intel(R) Corporation", "Intel(R) UHD Graphics 770", "32902", 0, 0, ""},
        {4, "Level Zero", "Intel(R) Corporation", "Intel(R) Arc(TM) A770 Graphics", "32902", 0, 0, ""},
        {5, "OpenCL", "Intel(R) Corporation", "FPGA Emulator", "32902", 0, 0, ""},
        {0, "OpenCL", "Other", "Custom", "7", 0, 0, ""},
        {4, "CUDA", "Intel(R) Corporation", "NVIDIA GeForce RTX 4090", "32902", 0, 0, ""},
        {4, "HIP", "Intel(R) Corporation", "AMD Radeon PRO W7900", "32902", 0, 0, ""},
        {4, "Unknown", "Intel(R) Corporation", "Elsewhere", "0", 0, 0, ""},
    };

    const std::vector<Listed> scanned = scan_devices();
    ASSERT_EQ(scanned.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(scanned[i], expected[i]) << "record " << i;

    // GetDeviceInfo describes a queue's device as the scan does, and reports nothing.
    const HostCallbacks record = journal_callbacks(0);
    EXPECT_EQ(lib.create_queue(nullptr, &record), nullptr);  // stores the record
    for (std::size_t i = 0; i < topology.size(); ++i) {
        // Relies on sycl::device::get_devices returning the topology in order, so device i pairs
        // with expected[i].
        sycl::queue queue(sycl::device::get_devices().at(i));
        DeviceInfo* info = lib.get_device_info(&queue);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(listed(*info), expected[i]) << "device " << i;
        lib.free_device_info(info);
    }
    // Unlike a scan, which logs its start and finish through the stored callbacks, get_device_info
    // sends nothing.
    EXPECT_TRUE(host_journal.empty());
}

TEST_F(OneApiDevices, DeviceSpecWalk) {
    using sycl::info::device_type;
    const device_config custom =
        with_vendor(of_type(intel_gpu(backend::opencl, "Custom", "1"), device_type::custom), "Other");
    control::set_devices({
        control::host_device_config(),                                // 0
        custom,                                                       // 1 type code 0
        intel_gpu(backend::hip, "Radeon", "1"),                       // 2
        intel_gpu(backend::level_zero, "Old", "1.2"),                 // 3 outdated
        intel_gpu(backend::level_zero, "Old", "1.3"),                 // 4 current, later
        intel_gpu(backend::level_zero, "Twin", "abc"),                // 5 unreadable: passed over
        intel_gpu(backend::level_zero, "Twin", "1.3"),                // 6
        intel_gpu(backend::level_zero, "Twin", "1.3"),                // 7 equal record
        intel_gpu(backend::opencl, "Intel iGPU", "31.0.101", true),   // 8 unreadable
        intel_gpu(backend::opencl, "Intel iGPU", "31.0.101.4313", true),  // 9
    });
    const std::string intel = "/Intel(R) Corporation/";
    // -1 means no queue. "cpu" picks the host, "CPU" nothing. For the custom device, an empty or
    // unknown first field matches but "Accelerator" does not. The outdated "Old" (3) ends the walk
    // although 4 is current. The unreadable Twin (5) is passed over for 6 before its equal 7.
    // Extra fields are ignored, and a spec ending at the name matches nothing. The integrated spec
    // skips the unreadable 8 for 9.
    const SpecCase cases[] = {
        {"cpu", 0},
        {"CPU", -1},
        {"/OpenCL/Other/Custom/32902", 1},
        {"Whatever/OpenCL/Other/Custom/32902", 1},
        {"Accelerator/OpenCL/Other/Custom/32902", -1},
        {"GpuDiscrete/HIP" + intel + "Radeon/32902", 2},
        {"GpuDiscrete/Level Zero" + intel + "Old/32902", -1},
        {"GpuDiscrete/Level Zero" + intel + "Twin/32902", 6},
        {"GpuDiscrete/Level Zero" + intel + "Twin/32902/more/fields", 6},
        {"GpuDiscrete/Level Zero" + intel + "Twin", -1},
        {"GpuIntegrated/OpenCL" + intel + "Intel iGPU/32902", 9},
    };
    for (const SpecCase& c : cases) expect_queue_on(c.spec, c.device);
    EXPECT_TRUE(host_journal.empty()) << "CreateSyclQueue never reports";
}

TEST_F(OneApiDevices, ScanMessagesFailedListingAndNullArguments) {
    const HostCallbacks record = journal_callbacks(0);
    EXPECT_EQ(lib.create_queue(nullptr, &record), nullptr);  // stores the record
    scan_devices();
    EXPECT_EQ(host_journal, (std::vector<std::string>{"0 info Device scan started (oneAPI)", "0 info Device scan finished"}));

    host_journal.clear();
    // A failed listing still sets count to 0 and returns an array to free, and the scan logs its
    // start but not its finish.
    control::set_get_devices_fault({control::fault_kind::sycl_error, "no platform"}, 1);
    DeviceInfo* records = nullptr;
    std::uint32_t count = 77;
    lib.get_devices(&records, &count);
    EXPECT_EQ(count, 0u);
    ASSERT_NE(records, nullptr);
    lib.free_devices(records);
    EXPECT_EQ(host_journal, std::vector<std::string>{"0 info Device scan started (oneAPI)"});

    // Null arguments must not fail any export; get_device_info(nullptr) returns null.
    lib.get_devices(nullptr, &count);
    lib.get_devices(&records, nullptr);
    lib.free_devices(nullptr);
    lib.destroy_queue(nullptr);
    lib.free_device_info(nullptr);
    EXPECT_EQ(lib.get_device_info(nullptr), nullptr);
}

}  // namespace
