// Reading a parameter record the host passes by pointer.
#pragma once

#include <cstring>
#include <type_traits>

// The library's copy of the host's record, taken once at the export's entry: later changes by
// the host (or an unaligned record) do not reach the kernels. `host` must not be null.
template <class Record>
Record read_host_record(const Record* host) noexcept {
    static_assert(std::is_trivially_copyable_v<Record> && std::is_standard_layout_v<Record>);
    Record copy;
    std::memcpy(&copy, host, sizeof copy);
    return copy;
}
