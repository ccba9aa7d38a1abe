/*
 * Packs device records into one heap block, an 8-byte count followed by the records, and returns a
 * pointer to the first record's info. free_device_block takes that pointer, steps back 8 bytes to
 * read the count, destroys the records and releases the block, so it accepts only pointers made
 * here.
 */
#include "runtime/device_scan.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

static_assert(sizeof(std::uint64_t) == 8 && alignof(DeviceInfo) <= 8, "the records start 8 bytes into the block");

DeviceInfo* make_device_block(const std::vector<DeviceRecord>& records) {
    const std::uint64_t count = records.size();
    // With no records the block is the count alone, and the returned pointer lies just past it.
    auto* block = static_cast<unsigned char*>(::operator new(8 + sizeof(DeviceRecord) * records.size()));
    std::memcpy(block, &count, sizeof count);
    auto* first = reinterpret_cast<DeviceRecord*>(block + 8);
    // Every slot gets the empty state first, so that a failing duplicate leaves a block that
    // can be released as a whole.
    for (std::size_t i = 0; i < records.size(); ++i) new (first + i) DeviceRecord();
    try {
        for (std::size_t i = 0; i < records.size(); ++i) first[i] = records[i];
    } catch (...) {
        // Every slot holds at least the empty state, so all of them are destroyed, assigned or
        // not.
        for (std::size_t i = records.size(); i-- > 0;) first[i].~DeviceRecord();
        ::operator delete(block);
        throw;
    }
    return &first->info;
}

void free_device_block(DeviceInfo* first) noexcept {
    if (first == nullptr) return;
    unsigned char* block = reinterpret_cast<unsigned char*>(first) - 8;
    std::uint64_t count = 0;
    std::memcpy(&count, block, sizeof count);
    DeviceRecord* records = DeviceRecord::from_info(first);
    for (std::uint64_t i = count; i-- > 0;) records[i].~DeviceRecord();
    ::operator delete(block);
}
