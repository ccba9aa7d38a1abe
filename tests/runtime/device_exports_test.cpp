// The device exports of the real deliverable, loaded with dlopen, over simulated device topologies.
#include "device_library.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <sstream>

namespace {

namespace control = hostsycl::control;
using sycl::backend;

// The type name of each DeviceType code, as a host would spell it in a DeviceSpec.
std::string type_name(std::uint32_t code) {
    // Maps codes 1 to 5 to the type names that DeviceSpec matching accepts; any other code gives
    // an empty text, so its spec begins with "/", which the spec cases show matches no device.
    switch (code) {
        case 1: return "Cpu";
        case 2: return "OtherCpudkgnukfa";  // no natural name: a text with the hash of code 2
        case 3: return "GpuIntegrated";
        case 4: return "GpuDiscrete";
        case 5: return "Accelerator";
        default: return "";
    }
}

// Joins the record's five fields with "/" in the order type, backend, vendor, name, vendor id, the
// form CreateSyclQueue parses; trailing fields beyond the fifth are ignored by the matcher.
std::string spec_of(const Listed& r) {
    return type_name(r.type) + "/" + r.backend + "/" + r.vendor + "/" + r.name + "/" + r.vendor_id;
}

// Indexes the simulated runtime's own device list, so the result can be compared with a queue's
// device; at() throws if the topology is shorter.
sycl::device runtime_device(std::size_t index) { return sycl::device::get_devices().at(index); }

class DeviceLayer : public DeviceExportsTest {
protected:
    // The record the scan is expected to give for the simulated host processor: type 1 with
    // backend "Native", whatever backend the config carries.
    Listed host_record() const {
        const device_config host = control::host_device_config();
        return {1, "Native", host_vendor_text(), host_brand_text(), std::to_string(host.vendor_id), 0, 0, ""};
    }
};

// A mixed topology, scanned in order, with what the scan makes of each device.
std::vector<device_config> mixed_topology() {
    std::vector<device_config> d;
    d.push_back(control::host_device_config());                                                      // 0 listed
    d.push_back(gpu_device(backend::cuda, "NVIDIA GeForce RTX 4090", 4318, "12039", "sm_89"));       // 1 outdated
    d.push_back(gpu_device(backend::cuda, "NVIDIA GeForce RTX 4090", 4318, "12039", "sm_89"));       // 2 outdated too
    d.push_back(gpu_device(backend::cuda, "NVIDIA GeForce GTX 980", 4318, "12040", "sm_52"));        // 3 rejected
    d.push_back(gpu_device(backend::cuda, "NVIDIA GeForce GTX 980", 4318, "12040", "sm_86"));        // 4 key rejected
    d.push_back(gpu_device(backend::cuda, "NVIDIA Quadro", 4318, "12040 (r550)", "sm_"));            // 5 dropped
    d.push_back(gpu_device(backend::cuda, "NVIDIA Quadro", 4318, "12040 (r550)", "sm_75"));          // 6 listed
    d.push_back(gpu_device(backend::cuda, "NVIDIA Tesla P100", 4318, "12345", "sm_60"));             // 7 listed
    d.push_back(gpu_device(backend::hip, "AMD Radeon PRO W7900", 4098, "60033231"));                 // 8 never
    d.push_back(cpu_device(backend::opencl, "Intel(R) Xeon(R) Gold", "Intel(R) Corporation", 32902));  // 9 type 2
    d.push_back(gpu_device(backend::level_zero, "Intel(R) UHD Graphics 770", 32902, "1.3"));         // 10 type 3
    d.push_back(gpu_device(backend::level_zero, "Arc", 32902, "1.3"));                               // 11 type 4
    d.push_back(gpu_device(backend::opencl, "Radeon 780M", 4098, "3.0"));                            // 12 type 3
    d.back().host_unified_memory = true;
    d.push_back(gpu_device(backend::opencl, "Small GPU", 1, "3.0"));                                 // 13 rejected
    // One byte under 1 GiB is rejected while "Exact GPU" at exactly 1 GiB is listed, pinning the
    // memory floor at 1 GiB inclusive.
    d.back().global_mem_size = (std::uint64_t{1} << 30) - 1;
    d.push_back(gpu_device(backend::opencl, "Exact GPU", 1, "3.0"));                                 // 14 listed
    d.back().global_mem_size = std::uint64_t{1} << 30;
    d.push_back(gpu_device(backend::opencl, "No USM GPU", 1, "3.0"));                                // 15 rejected
    // Clearing the aspects removes the device's USM support, which alone gets it rejected.
    d.back().aspects.clear();
    d.push_back(gpu_device(backend::opencl, "FPGA Emulator", 0, "3.0"));                             // 16 type 5
    d.back().type = sycl::info::device_type::accelerator;
    // An empty driver text drops a CUDA device, whereas the Level Zero device with an empty driver
    // further down is listed.
    d.push_back(gpu_device(backend::cuda, "NVIDIA Broken Driver", 4318, "", "sm_86"));               // 17 dropped
    d.push_back(gpu_device(backend::opencl, "Query Fault GPU", 2, "3.0"));                           // 18 dropped
    d.push_back(gpu_device(backend::level_zero, "Level Zero GPU", 32902, ""));                       // 19 listed
    d.push_back(cpu_device(backend::opencl, "AdaptiveCpp OpenMP host device ", "the AdaptiveCpp project ", 0));  // 20
    d.push_back(gpu_device(backend::ext_other, "Other GPU", 7, "1"));                                // 21 Unknown
    return d;
}
// Index of "Query Fault GPU" in mixed_topology(); it must move with that entry if the list
// changes.
constexpr std::size_t query_fault_device = 18;

TEST_F(DeviceLayer, MixedTopologyIsScannedInOrderWithRecordsKeysAndRejections) {
    control::set_devices(mixed_topology());
    control::set_query_fault(query_fault_device, {control::fault_kind::sycl_error, "vendor query refused"}, "vendor");

    // Shows the scan's rules: both outdated 4090s are listed with the outdated flag set, and the
    // two GTX 980s are both gone, the second only through the key recorded for the first. The sm_
    // Quadro is dropped without recording a key, so its sm_75 twin is listed. Names with
    // "Graphics" or unified memory become type 3, and texts with trailing spaces are kept
    // verbatim.
    const std::vector<Listed> expected = {
        host_record(),
        {4, "CUDA", "NVIDIA Corporation", "NVIDIA GeForce RTX 4090", "4318", 1, 0, ""},
        {4, "CUDA", "NVIDIA Corporation", "NVIDIA GeForce RTX 4090", "4318", 1, 0, ""},
        {4, "CUDA", "NVIDIA Corporation", "NVIDIA Quadro", "4318", 0, 0, ""},
        {4, "CUDA", "NVIDIA Corporation", "NVIDIA Tesla P100", "4318", 0, 0, ""},
        {2, "OpenCL", "Intel(R) Corporation", "Intel(R) Xeon(R) Gold", "32902", 0, 0, ""},
        {3, "Level Zero", "Vendor 32902", "Intel(R) UHD Graphics 770", "32902", 0, 0, ""},
        {4, "Level Zero", "Vendor 32902", "Arc", "32902", 0, 0, ""},
        {3, "OpenCL", "Vendor 4098", "Radeon 780M", "4098", 0, 0, ""},
        {4, "OpenCL", "Vendor 1", "Exact GPU", "1", 0, 0, ""},
        {5, "OpenCL", "Vendor 0", "FPGA Emulator", "0", 0, 0, ""},
        {4, "Level Zero", "Vendor 32902", "Level Zero GPU", "32902", 0, 0, ""},
        {2, "OpenCL", "the AdaptiveCpp project ", "AdaptiveCpp OpenMP host device ", "0", 0, 0, ""},
        {4, "Unknown", "Vendor 7", "Other GPU", "7", 0, 0, ""},
    };

    DeviceInfo* records = nullptr;
    std::uint32_t count = 0;
    lib.get_devices(&records, &count);
    ASSERT_NE(records, nullptr);
    std::uint64_t block_count = 0;
    // The block stores its record count in the 8 bytes just before the first record; memcpy reads
    // it without relying on alignment.
    std::memcpy(&block_count, reinterpret_cast<const unsigned char*>(records) - 8, 8);
    EXPECT_EQ(block_count, count);
    std::vector<Listed> scanned;
    for (std::uint32_t i = 0; i < count; ++i) scanned.push_back(listed(records[i]));
    // The reserved pointers must be non-null and distinct because each record holds its own copies
    // of its texts.
    EXPECT_NE(records[0].reserved, nullptr);
    EXPECT_NE(records[0].reserved, records[1].reserved) << "each record owns its texts";
    lib.free_devices(records);

    ASSERT_EQ(scanned.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(scanned[i], expected[i]) << "record " << i;
    // The scan neither reports its rejections nor anything else beyond its two messages, which
    // go to the do-nothing defaults or to the record stored last.
    for (const std::string& line : host_journal) EXPECT_EQ(line.find("error"), std::string::npos) << line;
}

// The kernel test decides; its failure records the key, so an identical later device is skipped.
TEST_F(DeviceLayer, KernelTestFailureRejectsTheKeyAndAThrowingFirstAttemptIsRetried) {
    struct Case {
        const char* what;
        control::kernel_fault_kind kind;
        control::fault fault;
        std::size_t kernels;
        std::size_t listed;
    };
    // Each case lists two identical host devices. Only the std_error fault with one failing kernel
    // lets the retry pass and list both. The SYCL error is not retried, and in the other cases the
    // first device's failure keeps both out of the list.
    const Case cases[] = {
        {"computes nothing", control::kernel_fault_kind::skip, {}, 1, 0},
        {"SYCL error, dropped by the test's handler", control::kernel_fault_kind::throw_error,
         {control::fault_kind::sycl_error, "kernel failed"}, 1, 0},
        {"other error once: second attempt passes", control::kernel_fault_kind::throw_error,
         {control::fault_kind::std_error, "kernel failed"}, 1, 2},
        {"other error twice: both attempts fail", control::kernel_fault_kind::throw_error,
         {control::fault_kind::std_error, "kernel failed"}, 2, 0},
    };
    for (const Case& c : cases) {
        // Resets the simulated runtime before each case so that the previous case's devices and
        // kernel faults do not carry over.
        control::reset();
        control::set_devices({control::host_device_config(), control::host_device_config()});
        control::fail_next_kernels(c.kernels, c.kind, c.fault);
        EXPECT_EQ(scan_devices().size(), c.listed) << c.what;
    }
}

TEST_F(DeviceLayer, FailedListingGivesAnEmptyBlockAndNoFinishedMessage) {
    const HostCallbacks record = journal_callbacks(0);
    // A null spec gives no queue but still stores the record, so the scan's messages reach the
    // journal under index 0.
    EXPECT_EQ(lib.create_queue(nullptr, &record), nullptr);  // stores the record
    control::set_get_devices_fault({control::fault_kind::sycl_error, "no platform"}, 1);

    // Seeds both outputs with values the call must overwrite, so the asserts prove that even a
    // failed listing writes an empty block and a zero count.
    DeviceInfo* records = reinterpret_cast<DeviceInfo*>(0x1);
    std::uint32_t count = 77;
    lib.get_devices(&records, &count);
    EXPECT_EQ(count, 0u);
    ASSERT_NE(records, nullptr);
    ASSERT_NE(records, reinterpret_cast<DeviceInfo*>(0x1));
    std::uint64_t block_count = 1;
    std::memcpy(&block_count, reinterpret_cast<const unsigned char*>(records) - 8, 8);
    EXPECT_EQ(block_count, 0u);
    lib.free_devices(records);
    // Only the start message appears: the failed listing ends the scan before its finished
    // message.
    EXPECT_EQ(host_journal, std::vector<std::string>{"0 info Device scan started (AdaptiveCpp)"});
}

TEST_F(DeviceLayer, NullArgumentsAreHarmless) {
    std::uint32_t count = 5;
    DeviceInfo* records = nullptr;
    const HostCallbacks record = journal_callbacks(0);
    EXPECT_EQ(lib.create_queue(nullptr, &record), nullptr);
    // Each call passes one null output, and the value behind the other output must be left as it
    // was.
    lib.get_devices(nullptr, &count);
    lib.get_devices(&records, nullptr);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(records, nullptr);
    lib.free_devices(nullptr);
    lib.destroy_queue(nullptr);
    lib.free_device_info(nullptr);
    EXPECT_EQ(lib.get_device_info(nullptr), nullptr);
    // A null callbacks record gives do-nothing slots; the scan's messages then go nowhere.
    EXPECT_EQ(lib.create_queue(nullptr, nullptr), nullptr);
    // The scan still lists the single default device, but with do-nothing slots stored its
    // messages leave the journal empty.
    EXPECT_EQ(scan_devices().size(), 1u);
    EXPECT_TRUE(host_journal.empty());
}

TEST_F(DeviceLayer, DeviceSpecPicksTheFirstMatchingDevice) {
    control::set_devices({
        control::host_device_config(),                                               // 0
        gpu_device(backend::cuda, "Twin", 4318, "12040", "sm_86"),                   // 1
        gpu_device(backend::cuda, "Twin", 4318, "12040", "sm_86"),                   // 2 equal record
        gpu_device(backend::cuda, "Old", 4318, "12039", "sm_86"),                    // 3 outdated
        gpu_device(backend::cuda, "Old", 4318, "12040", "sm_86"),                    // 4 current, later
        gpu_device(backend::hip, "Radeon", 4098, "60033231"),                        // 5
        cpu_device(backend::opencl, "Xeon", "Intel(R) Corporation", 32902),          // 6
        gpu_device(backend::opencl, "Small", 512, "3.0"),                            // 7 the scan rejects it
    });
    {
        auto small = control::devices();
        // 512 MiB is under the scan's 1 GiB floor, yet the "Small" spec case still expects device
        // 7, so spec matching does not apply that rejection.
        small[7].global_mem_size = 512u << 20;
        control::set_devices(small);
    }
    const std::string host = spec_of(host_record());
    // Matching is exact and case-sensitive: "CPU" and a trailing space fail. The first of two
    // equal records wins. "Old" fails because its first match is outdated even though device 4
    // matches too. The HIP device is never listed. The OpenCL Xeon is type 2, so "Cpu" misses it.
    const SpecCase cases[] = {
        {"cpu", 0},
        {"CPU", -1},
        {host, 0},
        {"GpuDiscrete/CUDA/NVIDIA Corporation/Twin/4318", 1},
        {"GpuDiscrete/CUDA/NVIDIA Corporation/Twin/4318/ignored/fields", 1},
        {"GpuDiscrete/CUDA/NVIDIA Corporation/Twin/4318 ", -1},
        {"GpuIntegrated/CUDA/NVIDIA Corporation/Twin/4318", -1},
        {"Gpu/CUDA/NVIDIA Corporation/Twin/4318", -1},
        {"/CUDA/NVIDIA Corporation/Twin/4318", -1},
        {"GpuDiscrete/CUDA/NVIDIA Corporation/Twin", -1},
        {"GpuDiscrete/CUDA/NVIDIA Corporation/Old/4318", -1},
        {"GpuDiscrete/HIP/Vendor 4098/Radeon/4098", -1},
        {"OtherCpudkgnukfa/OpenCL/Intel(R) Corporation/Xeon/32902", 6},
        {"Cpu/OpenCL/Intel(R) Corporation/Xeon/32902", -1},
        {"GpuDiscrete/OpenCL/Vendor 512/Small/512", 7},
        {"", -1},
    };
    for (const SpecCase& c : cases) {
        // Each spec is tried twice so that a second call with the same spec is shown to pick the
        // same device.
        for (int call = 0; call < 2; ++call) expect_queue_on(c.spec, c.device);
    }
    EXPECT_TRUE(host_journal.empty()) << "CreateSyclQueue never reports";
}

TEST_F(DeviceLayer, CreateSyclQueueFailuresGiveNullAndKeepTheirEffects) {
    const std::string twin = "GpuDiscrete/CUDA/NVIDIA Corporation/Twin/4318";
    const device_config broken = gpu_device(backend::cuda, "Broken", 4318, "r550", "sm_86");
    const device_config twin_device = gpu_device(backend::cuda, "Twin", 4318, "12040", "sm_86");
    const HostCallbacks first = journal_callbacks(0), second = journal_callbacks(1);
    // A buffer of the test's own in the standard error stream, to see it replaced.
    std::stringbuf own_buffer;
    // Installs a buffer of the test's own in std::cerr so that a later replacement by the library
    // can be detected and its output checked.
    std::cerr.rdbuf(&own_buffer);

    // A device whose driver number cannot be read has no description: the walk passes over it,
    // as the scan drops it, and the device after it can still be named.
    control::set_devices({broken, twin_device});
    QueueHandle handle = lib.create_queue(twin.c_str(), &first);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(static_cast<sycl::queue*>(handle)->get_device() == runtime_device(1));
    lib.destroy_queue(handle);
    // After a successful CreateSyclQueue, std::cerr holds a different buffer that discards writes,
    // as the flush that leaves own_buffer empty shows.
    std::streambuf* const null_buffer = std::cerr.rdbuf();
    EXPECT_NE(null_buffer, &own_buffer);
    std::cerr << "discarded" << std::flush;
    EXPECT_TRUE(own_buffer.str().empty());
    // A failing device query of a device examined before the match is a SYCL error: null.
    control::set_devices({twin_device, twin_device});
    // The vendor query fault is set on the first twin, which is examined before the match, so the
    // call returns null instead of falling through to the second twin.
    control::set_query_fault(0, {control::fault_kind::sycl_error, "vendor query refused"}, "vendor");
    EXPECT_EQ(lib.create_queue(twin.c_str(), &first), nullptr);
    // An empty fault removes the vendor query fault again, so the following listing case fails
    // only through its listing fault.
    control::set_query_fault(0, {});
    // A SYCL exception of the listing, for a spec and for "cpu".
    control::set_get_devices_fault({control::fault_kind::sycl_error, "no platform"});
    EXPECT_EQ(lib.create_queue(twin.c_str(), &first), nullptr);
    EXPECT_EQ(lib.create_queue("cpu", &first), nullptr);
    control::reset();
    // No processor device for "cpu".
    control::set_devices({twin_device});
    // With only a GPU listed, "cpu" finds no processor device, and like the other failures it
    // writes nothing to the journal.
    EXPECT_EQ(lib.create_queue("cpu", &second), nullptr);
    EXPECT_TRUE(host_journal.empty());

    // The failed call's record stays stored, and the standard error stream stays on the one null stream.
    std::cerr.rdbuf(&own_buffer);
    // The scan's two messages carry index 1, proving that the failed call with the second record
    // still replaced the stored record.
    scan_devices();
    EXPECT_EQ(host_journal, (std::vector<std::string>{"1 info Device scan started (AdaptiveCpp)",
                                                      "1 info Device scan finished"}));
    EXPECT_EQ(lib.create_queue("", &second), nullptr);
    // After the scan and the failing empty spec, std::cerr holds the very null buffer seen
    // earlier, so the library builds that stream once and reinstalls it rather than making a new
    // one.
    EXPECT_EQ(std::cerr.rdbuf(), null_buffer) << "one null stream, made once";
}

TEST_F(DeviceLayer, GetDeviceInfoEqualsTheScansRecord) {
    std::vector<device_config> topology = mixed_topology();
    // Without the devices whose record cannot be built, every listed device can be named.
    topology.erase(topology.begin() + 17);
    control::set_devices(topology);
    const std::vector<Listed> scanned = scan_devices();
    ASSERT_GE(scanned.size(), 10u);
    host_journal.clear();

    const HostCallbacks record = journal_callbacks(0);
    for (const Listed& r : scanned) {
        // Outdated records are skipped because CreateSyclQueue refuses them.
        if (r.driver_outdated) continue;  // CreateSyclQueue refuses these; checked below
        QueueHandle handle = lib.create_queue(spec_of(r).c_str(), &record);
        ASSERT_NE(handle, nullptr) << spec_of(r);
        DeviceInfo* info = lib.get_device_info(handle);
        ASSERT_NE(info, nullptr);
        // The record from GetDeviceInfo must equal, field by field, the scan's record for the same
        // device.
        EXPECT_EQ(listed(*info), r);
        lib.free_device_info(info);
        lib.destroy_queue(handle);
    }
    // A queue the host obtained otherwise on an outdated device: the flag is in the record too.
    sycl::queue outdated(runtime_device(1));
    DeviceInfo* info = lib.get_device_info(&outdated);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(listed(*info), scanned[1]);
    lib.free_device_info(info);
    EXPECT_TRUE(host_journal.empty());
}

TEST_F(DeviceLayer, GetDeviceInfoFailuresAreReportedInTwoTexts) {
    control::set_devices({control::host_device_config(), gpu_device(backend::cuda, "Broken", 4318, "r550", "sm_86")});
    const HostCallbacks record = journal_callbacks(1);
    QueueHandle handle = lib.create_queue("cpu", &record);
    ASSERT_NE(handle, nullptr);
    sycl::queue broken(runtime_device(1));

    struct Case {
        control::fault fault;  // on the host device's name query; none: the broken device
        const char* text;
    };
    // The two faults hit the host device's name query through the "cpu" queue. With no fault, the
    // "Broken" device's driver text "r550" fails integer parsing, and the message of that parse
    // exception becomes the second journal line.
    const Case cases[] = {
        {{control::fault_kind::sycl_error, "name query refused"}, "name query refused"},
        {{control::fault_kind::std_error, "device lost"}, "device lost"},
        {{}, "stoi"},
    };
    for (const Case& c : cases) {
        host_journal.clear();
        // An empty fault clears the name fault, so the last case reaches the broken device
        // unhindered.
        control::set_query_fault(0, c.fault, "name");
        DeviceInfo* info = lib.get_device_info(c.fault.kind == control::fault_kind::none ? &broken : handle);
        EXPECT_EQ(info, nullptr);
        // Each failure gives exactly two error lines on record 1: a fixed prefix text, then the
        // exception's own message.
        EXPECT_EQ(host_journal, (std::vector<std::string>{"1 error Exception caught while getting device info: ",
                                                          std::string("1 error ") + c.text}));
    }
    lib.destroy_queue(handle);
}

}  // namespace
