// One row of the fault suite: an export, its arrays and its smallest valid call.
#pragma once

#include "host_library.hpp"

#include <orvo.h>

#include <functional>
#include <string>
#include <vector>

// Rows name only the fields that differ from a row's defaults.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace fault_suite {

// What a call does with one of its arrays.
enum class Access {
    read_only,   // an input the C header calls read-only: it lies in PROT_READ memory in the read-only test
    read_write,  // read and changed in place
    written,     // an output
};

// The contents an array starts with.
enum class Content {
    terrain,   // rolling hills of a few tens of units
    fraction,  // values between 0.1 and 0.9 (masks, colours, sand)
};

struct ArraySpec {
    const char* name;
    Access access;
    Content content = Content::fraction;
};

// How an export answers a host that asks it to stop.
enum class Cancelling {
    never_asks,     // never calls cancel_requested: the call completes with 0
    stops,          // stops at the report where the host said yes: status 1
    stops_with_ok,  // stops there too, but returns 0
};

struct ExportRow {
    std::string name;  // the export
    int width = 0;
    int height = 0;
    std::vector<ArraySpec> arrays;  // in the order of `call`'s array argument
    Cancelling cancelling = Cancelling::stops;
    bool announces_memory = true;            // memory_reserved first, memory_released last
    bool probes_memory = true;               // false: no memory probe (a small device fails inside)
    bool queries_device = true;              // false: asks the device nothing (a failing query is no error)
    std::size_t later_kernel = 2;            // the "later" failing kernel runs after this many
    std::vector<std::string> entry_events;   // events every call begins with, e.g. "info 1"
    // The call: the queue, the arrays (width x height floats each, in the order of `arrays`)
    // and the callbacks record.
    std::function<ExportStatus(QueueHandle, float* const* arrays, const HostCallbacks*)> call;
    // For an export that can be cancelled: the same call with the largest work the export
    // accepts (iterations, duration or path length just below its refusal), which a host must
    // still be able to stop at once.
    std::function<ExportStatus(QueueHandle, float* const* arrays, const HostCallbacks*)> largest_call;
};

// Every row, in the order the row files registered them.
std::vector<ExportRow>& rows();

// Registers a row from a row file: `const fault_suite::Row row{{...}};` at namespace scope.
struct Row {
    explicit Row(ExportRow row) { rows().push_back(std::move(row)); }
};

// An export of the deliverable, loaded as a host loads it.
using test_host::library_export;

}  // namespace fault_suite
