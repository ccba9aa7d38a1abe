// Device records, type names and the kernel test, through the library's internal interfaces.
#include "runtime/device_info.hpp"
#include "runtime/device_spec.hpp"
#include "runtime/device_texts.hpp"

#include <hostsycl/control.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

namespace control = hostsycl::control;
using control::device_config;

// The single-byte cases show one step from the empty-string value 5385: multiply by 33 and add the
// byte read as signed. So 0xFF adds -1 and 0x80 adds -128.
TEST(TypeNameHash, MapsTheHostsTypeNamesToDeviceTypeCodes) {
    struct Case {
        std::string text;
        std::uint32_t hash;  // 0: not checked
        std::uint32_t code;
    };
    const Case cases[] = {
        {"Cpu", 0x0B8A1051u, 1},
        {"OtherCpudkgnukfa", 0x504A2F1Eu, 2},
        {"GpuIntegrated", 0x54C35C5Cu, 3},
        {"GpuDiscrete", 0x150D17A8u, 4},
        {"Accelerator", 0xCB60D22Eu, 5},
        {"", 5385u, 0},
        {"CPU", 0, 0},
        {"Native", 0, 0},
        {"\xFF", 5385u * 33u - 1u, 0},  // bytes count as signed 8-bit values
        {"\x80", 5385u * 33u - 128u, 0},
    };
    // A hash of 0 skips only the hash check; the type code is checked for every case. Names
    // outside the table give code 0, and so does the differently cased "CPU".
    for (const Case& c : cases) {
        if (c.hash != 0) {
            EXPECT_EQ(type_name_hash(c.text), c.hash) << c.text;
        }
        EXPECT_EQ(device_type_code(c.text), c.code) << c.text;
    }
}

// Every '/' cuts, so n separators give n+1 fields. Empty input gives one empty field. Leading,
// trailing and doubled slashes keep their empty fields, so "a//b/" gives four.
TEST(DeviceSpecFields, EverySeparatorCutsAndEmptyFieldsStay) {
    using Fields = std::vector<std::string>;
    EXPECT_EQ(split_device_spec(""), Fields{""});
    EXPECT_EQ(split_device_spec("cpu"), Fields{"cpu"});
    EXPECT_EQ(split_device_spec("a//b/"), (Fields{"a", "", "b", ""}));
    EXPECT_EQ(split_device_spec("/x"), (Fields{"", "x"}));
    EXPECT_EQ(split_device_spec("1/2/3/4/5/6"), (Fields{"1", "2", "3", "4", "5", "6"}));
}

// Each test starts and ends from a reset simulated runtime. TearDown also removes the
// processor-identification hook so later tests do not read the fake processor.
class DeviceInfoTest : public ::testing::Test {
protected:
    void SetUp() override { control::reset(); }
    void TearDown() override {
        set_processor_identification(nullptr);
        control::reset();
    }
    // The record of a single simulated device.
    static DeviceRecord record_of(const device_config& config) {
        // The whole device list is replaced by the one config, so index 0 is that device.
        control::set_devices({config});
        return make_device_info(sycl::device::get_devices().at(0));
    }
    static device_config with_driver(sycl::backend backend, std::string driver) {
        // Only the backend and the driver text differ from the stock CUDA GPU config.
        device_config c = control::cuda_gpu_config();
        c.backend = backend;
        c.driver_version = std::move(driver);
        return c;
    }
};

TEST_F(DeviceInfoTest, DriverMinimumsOfCudaAndHip) {
    enum Expect { current, outdated, invalid, out_of_range };
    struct Case {
        sycl::backend backend;
        const char* driver;
        Expect expect;
    };
    // The CUDA minimum is 12040 and the HIP minimum is 60033231, each one above its outdated case.
    // Leading spaces and '+' are accepted, and text after the digits is ignored. "-1" reads as a
    // number below the minimum. Empty or non-numeric text throws invalid_argument, and 2147483648
    // throws out_of_range. Other backends count as current whatever the text.
    const Case cases[] = {
        {sycl::backend::cuda, "12039", outdated},
        {sycl::backend::cuda, "12040", current},
        {sycl::backend::cuda, "  12040 (r550.54)", current},
        {sycl::backend::cuda, "+12041", current},
        {sycl::backend::cuda, "-1", outdated},
        {sycl::backend::cuda, "", invalid},
        {sycl::backend::cuda, "r550", invalid},
        {sycl::backend::cuda, "2147483648", out_of_range},
        {sycl::backend::hip, "60033230", outdated},
        {sycl::backend::hip, "60033231", current},
        {sycl::backend::level_zero, "", current},
        {sycl::backend::opencl, "1", current},
        {sycl::backend::omp, "", current},
    };
    for (const Case& c : cases) {
        const device_config config = with_driver(c.backend, c.driver);
        SCOPED_TRACE(c.driver);
        switch (c.expect) {
            case invalid: EXPECT_THROW(record_of(config), std::invalid_argument); break;
            case out_of_range: EXPECT_THROW(record_of(config), std::out_of_range); break;
            // This branch covers current and outdated; only outdated expects the flag 1.
            default: EXPECT_EQ(record_of(config).info.driver_outdated, c.expect == outdated ? 1 : 0);
        }
    }
}

// The CUDA record has backend text "CUDA", the numeric vendor id as decimal text, an empty
// reserved text, flag 0 and type 4, the GpuDiscrete code in the table above.
TEST_F(DeviceInfoTest, RecordTextsAndTypes) {
    device_config cuda = control::cuda_gpu_config();
    cuda.vendor_id = 4318;
    const DeviceRecord r = record_of(cuda);
    EXPECT_STREQ(r.info.reserved, "");
    EXPECT_STREQ(r.info.backend, "CUDA");
    EXPECT_STREQ(r.info.vendor, cuda.vendor.c_str());
    EXPECT_STREQ(r.info.name, cuda.name.c_str());
    EXPECT_STREQ(r.info.vendor_id, "4318");
    EXPECT_EQ(r.info.reserved_flag, 0);
    EXPECT_EQ(r.info.type, 4u);

    struct Case {
        sycl::info::device_type type;
        sycl::backend backend;
        bool host_unified;
        const char* name;
        std::uint32_t code;
    };
    // CPU on omp gives 1 and on OpenCL gives 2. GPUs get 3 or 4 depending on name and unified
    // memory: the Level Zero Iris name gives 3 without unified memory, "Graphic" gives 4. OpenCL
    // "Radeon" with unified memory gives 3, and "Arc" without it gives 4.
    const Case cases[] = {
        {sycl::info::device_type::cpu, sycl::backend::omp, true, "cpu", 1},
        {sycl::info::device_type::cpu, sycl::backend::opencl, true, "cpu", 2},
        {sycl::info::device_type::gpu, sycl::backend::level_zero, false, "Intel(R) Iris(R) Xe Graphics", 3},
        {sycl::info::device_type::gpu, sycl::backend::level_zero, false, "Graphic", 4},
        {sycl::info::device_type::gpu, sycl::backend::opencl, false, "Arc", 4},
        {sycl::info::device_type::gpu, sycl::backend::opencl, true, "Radeon", 3},
        {sycl::info::device_type::accelerator, sycl::backend::opencl, false, "FPGA", 5},
    };
    for (const Case& c : cases) {
        device_config config = control::cuda_gpu_config();
        config.type = c.type;
        config.backend = c.backend;
        config.host_unified_memory = c.host_unified;
        config.name = c.name;
        // Even a vendor id of 0 becomes the text "0", not an empty string.
        config.vendor_id = 0;
        const DeviceRecord record = record_of(config);
        EXPECT_EQ(record.info.type, c.code) << c.name;
        EXPECT_STREQ(record.info.vendor_id, "0");
    }
}

// A simulated processor for the identification instruction.
struct FakeProcessor {
    // This is what leaf 0x80000000 reports; the default makes all three brand leaves available.
    std::uint32_t highest_extended = 0x80000004u;
    std::array<char, 48> brand{};
    std::array<char, 12> vendor{};
    bool present = true;
};
FakeProcessor fake;

// Leaf 0 splits the 12-byte vendor text over registers 1, 3 and 2, in that order. Brand leaves
// 0x80000002 to 0x80000004 each return 16 of the 48 brand bytes, but only up to highest_extended.
// When present is false, the hook reports failure.
bool fake_identification(std::uint32_t leaf, std::uint32_t registers[4]) {
    if (!fake.present) return false;
    std::memset(registers, 0x5A, 16);  // leaves the processor does not offer hold garbage
    if (leaf == 0) {
        registers[0] = 0x16;
        std::memcpy(&registers[1], fake.vendor.data(), 4);
        std::memcpy(&registers[3], fake.vendor.data() + 4, 4);
        std::memcpy(&registers[2], fake.vendor.data() + 8, 4);
    } else if (leaf == 0x80000000u) {
        registers[0] = fake.highest_extended;
    } else if (leaf >= 0x80000002u && leaf <= 0x80000004u && leaf <= fake.highest_extended) {
        // Example: leaf 0x80000003 copies brand bytes 16 to 31.
        std::memcpy(registers, fake.brand.data() + 16 * (leaf - 0x80000002u), 16);
    }
    return true;
}

// A 48-byte brand with no terminator comes out whole, and spaces are kept. With 0x80000003 as the
// highest leaf, only 32 bytes are reachable. With 0x80000000, no brand leaf is reachable and the
// name is empty. Without the processor, the runtime's texts stay.
TEST_F(DeviceInfoTest, HostProcessorShowsTheProcessorsOwnTexts) {
    set_processor_identification(&fake_identification);
    const std::string full(48, 'B');
    struct Case {
        std::uint32_t highest;
        std::string brand;
        bool present;
        std::string name, vendor;  // expected
    };
    const Case cases[] = {
        {0x80000004u, "  Fake CPU @ 1.00GHz  ", true, "  Fake CPU @ 1.00GHz  ", "FakeVendorXY"},
        {0x80000004u, full, true, full, "FakeVendorXY"},
        {0x80000003u, full, true, std::string(32, 'B'), "FakeVendorXY"},
        {0x80000000u, full, true, "", "FakeVendorXY"},
        {0x80000004u, full, false, "AdaptiveCpp OpenMP host device", "the AdaptiveCpp project"},
    };
    for (const Case& c : cases) {
        fake = FakeProcessor{c.highest, {}, {}, c.present};
        // Brands shorter than 48 bytes leave the rest of the zero-filled array as terminators.
        std::memcpy(fake.brand.data(), c.brand.data(), c.brand.size());
        std::memcpy(fake.vendor.data(), "FakeVendorXY", 12);
        const DeviceRecord r = record_of(control::host_device_config());
        EXPECT_EQ(std::string(r.info.name), c.name);
        EXPECT_EQ(std::string(r.info.vendor), c.vendor);
        EXPECT_EQ(r.info.type, 1u);
    }

    // Only the exact runtime texts are replaced.
    fake = FakeProcessor{};
    std::memcpy(fake.vendor.data(), "FakeVendorXY", 12);
    // A trailing space or a capital T is enough to keep the config's texts unchanged.
    device_config near = control::host_device_config();
    near.name += " ";
    near.vendor = "The AdaptiveCpp project";
    const DeviceRecord kept = record_of(near);
    EXPECT_STREQ(kept.info.name, near.name.c_str());
    EXPECT_STREQ(kept.info.vendor, near.vendor.c_str());
}

TEST_F(DeviceInfoTest, DeviceNameReplacesOnlyTheOlderHostDeviceName) {
    set_processor_identification(&fake_identification);
    fake = FakeProcessor{};
    std::memcpy(fake.brand.data(), "Fake CPU", 8);
    for (const char* name : {"hipSYCL OpenMP host device", "AdaptiveCpp OpenMP host device"}) {
        device_config host = control::host_device_config();
        host.name = name;
        control::set_devices({host});
        const sycl::queue queue{sycl::device::get_devices().at(0)};
        // Only the "hipSYCL" name is swapped for the brand. Either name reports the backend text
        // "Native".
        EXPECT_EQ(device_name(queue), std::string(name).starts_with("hipSYCL") ? "Fake CPU" : name);
        EXPECT_EQ(backend_name(queue.get_device()), "Native");
    }
}

// A copy duplicates every text (new pointer, same contents), keeps null texts null and copies the
// scalars. Self-assignment keeps the texts readable.
TEST(DeviceRecordCopies, DuplicateTextsKeepNullsAndSurviveSelfAssignment) {
    DeviceRecord a;
    a.info.type = 4;
    a.info.driver_outdated = 1;
    a.info.backend = ::strdup("CUDA");
    a.info.name = ::strdup("GPU");
    DeviceRecord b(a);
    EXPECT_NE(b.info.backend, a.info.backend);
    EXPECT_STREQ(b.info.backend, "CUDA");
    EXPECT_EQ(b.info.vendor, nullptr);
    EXPECT_EQ(b.info.type, 4u);
    EXPECT_EQ(b.info.driver_outdated, 1);
    DeviceRecord& self = b;
    b = self;
    EXPECT_STREQ(b.info.name, "GPU");
    DeviceRecord c;
    c.info.vendor = ::strdup("old");
    // Assignment replaces the target's existing texts, so c's "old" vendor becomes a's null.
    c = a;
    EXPECT_EQ(c.info.vendor, nullptr);
    EXPECT_STREQ(c.info.name, "GPU");
}

}  // namespace
