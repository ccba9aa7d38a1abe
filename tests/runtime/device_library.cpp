/*
 * Support code for the device-export tests. The library's host callbacks append prefixed texts to
 * one shared journal. scan_devices lists devices through GetDevices, checks the count stored ahead
 * of the block, copies each record into owned strings and frees the block. The builders derive
 * simulated GPU and CPU configs from the runtime's stock ones. The processor texts are read
 * directly with the identification instruction, so tests can compare them with what the library
 * reports.
 */
#include "device_library.hpp"

#include "host_library.hpp"

#include <cpuid.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One instantiation per record number gives plain function pointers for the C callback slots, each
// carrying its prefix without stored state.
template <int Record>
void journal_info(const char* text) {
    host_journal.push_back(std::to_string(Record) + " info " + text);
}
template <int Record>
void journal_error(const char* text) {
    host_journal.push_back(std::to_string(Record) + " error " + text);
}

}  // namespace

std::vector<std::string> host_journal;

const OrvoLibrary& device_exports() { return test_host::library(); }

HostCallbacks journal_callbacks(int record) {
    HostCallbacks callbacks{};
    // Any record other than 0 gets the record-1 functions.
    callbacks.info = record == 0 ? &journal_info<0> : &journal_info<1>;
    callbacks.error = record == 0 ? &journal_error<0> : &journal_error<1>;
    return callbacks;
}

Listed listed(const DeviceInfo& r) {
    return Listed{r.type, r.backend, r.vendor, r.name, r.vendor_id, r.driver_outdated, r.reserved_flag, r.reserved};
}

std::vector<Listed> scan_devices() {
    DeviceInfo* records = nullptr;
    std::uint32_t count = 0;
    device_exports().get_devices(&records, &count);
    // When the block is null, the value stays all ones, which no 32-bit count equals, so the check
    // then fails.
    std::uint64_t block_count = ~std::uint64_t{0};
    // Copying bytes reads the 8-byte count without assuming the address is aligned for a 64-bit
    // load.
    if (records != nullptr) std::memcpy(&block_count, reinterpret_cast<const unsigned char*>(records) - 8, 8);
    EXPECT_EQ(block_count, count) << "the block's count stands in the 8 bytes before the first record";
    std::vector<Listed> result;
    for (std::uint32_t i = 0; i < count; ++i) result.push_back(listed(records[i]));
    // Every record was copied into owned strings first, so the result outlives the freed block.
    device_exports().free_devices(records);
    return result;
}

device_config gpu_device(sycl::backend backend, std::string name, std::uint32_t vendor_id, std::string driver,
                         std::string architecture) {
    device_config c = hostsycl::control::cuda_gpu_config();
    c.backend = backend;
    c.name = std::move(name);
    // For non-CUDA backends, the vendor text comes from the id, e.g. 32902 gives "Vendor 32902".
    c.vendor = backend == sycl::backend::cuda ? "NVIDIA Corporation" : "Vendor " + std::to_string(vendor_id);
    c.vendor_id = vendor_id;
    c.driver_version = std::move(driver);
    c.architecture = std::move(architecture);
    return c;
}

device_config cpu_device(sycl::backend backend, std::string name, std::string vendor, std::uint32_t vendor_id) {
    device_config c = hostsycl::control::host_device_config();
    c.host_processor = false;
    c.backend = backend;
    c.name = std::move(name);
    c.vendor = std::move(vendor);
    c.vendor_id = vendor_id;
    c.driver_version = "";
    return c;
}

std::string host_brand_text() {
    char brand[49] = {};
    unsigned regs[4];
    // The brand is read only if the highest extended leaf reaches 0x80000004; otherwise the result
    // is empty. The 49th zero byte terminates a full 48-byte brand.
    if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000004u) {
        for (unsigned leaf = 0; leaf < 3; ++leaf) {
            __cpuid(0x80000002u + leaf, regs[0], regs[1], regs[2], regs[3]);
            std::memcpy(brand + 16 * leaf, regs, 16);
        }
    }
    return brand;
}

std::string host_vendor_text() {
    unsigned eax, ebx, ecx, edx;
    __cpuid(0, eax, ebx, ecx, edx);
    // The vendor text is in register order ebx, edx, ecx. The 13th byte stays zero as the
    // terminator.
    char vendor[13] = {};
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    return vendor;
}

void expect_queue_on(const std::string& spec, int device) {
    const HostCallbacks record = journal_callbacks(0);
    QueueHandle handle = device_exports().create_queue(spec.c_str(), &record);
    if (device < 0) {
        EXPECT_EQ(handle, nullptr) << spec;
        return;
    }
    ASSERT_NE(handle, nullptr) << spec;
    // A non-null handle is the queue object itself, so it can be compared with the runtime's
    // device list.
    auto* queue = static_cast<sycl::queue*>(handle);
    EXPECT_TRUE(queue->get_device() == sycl::device::get_devices().at(static_cast<std::size_t>(device))) << spec;
    EXPECT_TRUE(queue->is_in_order()) << spec;
    device_exports().destroy_queue(handle);
}
