/*
 * Gives DeviceRecord its ownership of the five DeviceInfo texts. Each text is a strdup copy
 * released with free. Copying duplicates every text, and moving hands the pointers over and nulls
 * them in the source. make_device_record fills a fresh record, and the asserts pin the layout the
 * host reads.
 */
#include "runtime/device_info.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

// The host reads the record at these offsets.
static_assert(sizeof(DeviceInfo) == 56, "DeviceInfo is a 56-byte record");
static_assert(alignof(DeviceInfo) == 8);
static_assert(offsetof(DeviceInfo, reserved) == 0);
static_assert(offsetof(DeviceInfo, type) == 8);
static_assert(offsetof(DeviceInfo, backend) == 16);
static_assert(offsetof(DeviceInfo, vendor) == 24);
static_assert(offsetof(DeviceInfo, name) == 32);
static_assert(offsetof(DeviceInfo, vendor_id) == 40);
static_assert(offsetof(DeviceInfo, reserved_flag) == 48);
static_assert(offsetof(DeviceInfo, driver_outdated) == 49);

char* duplicate_device_text(const char* text) {
    if (text == nullptr) return nullptr;
    char* copy = ::strdup(text);
    // strdup reports a lack of memory by returning null, and throwing lets the callers unwind.
    if (copy == nullptr) throw std::bad_alloc();
    return copy;
}

DeviceRecord::DeviceRecord() noexcept {
    info.type = 0;
    info.reserved_flag = 0;
    info.driver_outdated = 0;
    info.reserved = nullptr;
    info.backend = nullptr;
    info.vendor = nullptr;
    info.name = nullptr;
    info.vendor_id = nullptr;
}

// Delegating first nulls every text, so release in the catch frees only the copies already made.
DeviceRecord::DeviceRecord(const DeviceRecord& other) : DeviceRecord() {
    info.type = other.info.type;
    info.reserved_flag = other.info.reserved_flag;
    info.driver_outdated = other.info.driver_outdated;
    try {
        info.reserved = duplicate_device_text(other.info.reserved);
        info.backend = duplicate_device_text(other.info.backend);
        info.vendor = duplicate_device_text(other.info.vendor);
        info.name = duplicate_device_text(other.info.name);
        info.vendor_id = duplicate_device_text(other.info.vendor_id);
    } catch (...) {
        release();
        throw;
    }
}

DeviceRecord& DeviceRecord::operator=(const DeviceRecord& other) {
    if (this == &other) return *this;
    // The old texts are freed before the copy is made, so a throwing copy leaves this record empty
    // rather than unchanged.
    release();
    DeviceRecord copy(other);
    // The move assignment's release finds only nulls here and takes over the copy's pointers, and
    // the copy is then destroyed holding nulls.
    return *this = std::move(copy);
}

DeviceRecord::DeviceRecord(DeviceRecord&& other) noexcept : info(other.info) {
    // Nulling the source's texts stops both records from freeing the same allocations, and the
    // source keeps its type and flags.
    other.info.reserved = other.info.backend = other.info.vendor = other.info.name = other.info.vendor_id = nullptr;
}

DeviceRecord& DeviceRecord::operator=(DeviceRecord&& other) noexcept {
    if (this == &other) return *this;
    release();
    info = other.info;
    other.info.reserved = other.info.backend = other.info.vendor = other.info.name = other.info.vendor_id = nullptr;
    return *this;
}

DeviceRecord::~DeviceRecord() { release(); }

void DeviceRecord::release() noexcept {
    std::free(info.reserved);
    std::free(info.backend);
    std::free(info.vendor);
    std::free(info.name);
    std::free(info.vendor_id);
    // Nulling after free makes a later release, such as the destructor's, free nothing twice.
    info.reserved = info.backend = info.vendor = info.name = info.vendor_id = nullptr;
}

DeviceRecord make_device_record(std::uint32_t type, const std::string& backend, const DeviceTexts& texts,
                                bool driver_outdated) {
    DeviceRecord record;
    record.info.type = type;
    record.info.reserved_flag = 0;
    record.info.driver_outdated = driver_outdated ? 1 : 0;
    // reserved is an empty text, not null. If a later duplicate throws, the record's destructor
    // frees the texts already made.
    record.info.reserved = duplicate_device_text("");
    record.info.backend = duplicate_device_text(backend.c_str());
    record.info.vendor = duplicate_device_text(texts.vendor.c_str());
    record.info.name = duplicate_device_text(texts.name.c_str());
    record.info.vendor_id = duplicate_device_text(texts.vendor_id.c_str());
    return record;
}
