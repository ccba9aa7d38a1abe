// Test support for the device exports: the real deliverable loaded with dlopen, host callbacks
// that record what reaches the host, and builders of simulated devices.
#pragma once

#include "orvo_library.hpp"

#include <orvo.h>

#include <hostsycl/control.hpp>

#include <gtest/gtest.h>
#include <sycl/sycl.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The exports of libOrvo.AdaptiveCpp.so, loaded once per process. The library and this test
// share one SYCL runtime, so devices configured here are the library's devices.
const OrvoLibrary& device_exports();

// Host records 0 and 1 log every text they receive into one shared journal, as
// "<record> info <text>" / "<record> error <text>"; every other slot is left null.
extern std::vector<std::string> host_journal;
HostCallbacks journal_callbacks(int record);

// One listed record, copied out of the library's block.
struct Listed {
    std::uint32_t type;
    std::string backend, vendor, name, vendor_id;
    int driver_outdated;
    int reserved_flag;
    std::string reserved;
    bool operator==(const Listed&) const = default;
};
Listed listed(const DeviceInfo& record);
std::vector<Listed> scan_devices();  // GetDevices (its block's count checked), copied, FreeDevices

// Simulated devices.
using hostsycl::control::device_config;
device_config gpu_device(sycl::backend backend, std::string name, std::uint32_t vendor_id, std::string driver,
                         std::string architecture = {});
device_config cpu_device(sycl::backend backend, std::string name, std::string vendor, std::uint32_t vendor_id);

// The host processor's own texts, read here with the identification instruction.
std::string host_brand_text();
std::string host_vendor_text();

// Each test starts and ends with the start-up topology, and with an empty journal.
class DeviceExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostsycl::control::reset();
        host_journal.clear();
    }
    void TearDown() override { hostsycl::control::reset(); }

    const OrvoLibrary& lib = device_exports();
};

// A DeviceSpec and the device it names: the index in the runtime's list, -1 for no queue.
struct SpecCase {
    std::string spec;
    int device;
};

// CreateSyclQueue(spec) with host record 0: no queue for device -1, else an in-order queue on
// the device at that index of the runtime's list (destroyed again).
void expect_queue_on(const std::string& spec, int device);

