// The deliverable as a host loads it (dlopen, once per process), and host callbacks made of
// plain functions that record every call in order.
#pragma once

#include "orvo_library.hpp"

#include <orvo.h>

#include <string>
#include <vector>

namespace test_host {

// The deliverable, loaded once per process; throws when it cannot be loaded.
const OrvoLibrary& library();

// Address of an export of the deliverable; throws when the library or the export is missing.
void* export_address(const char* name);

template <class Fn>
Fn library_export(const char* name) {
    return reinterpret_cast<Fn>(export_address(name));
}

// "progress <percent>", "cancel?", "info <text>", "error <text>", "reserved <bytes>",
// "released <bytes>", "reserved3", "reserved7", in the order of the calls.
std::vector<std::string>& recorded();
// The host answers true to the n-th cancel_requested call from now (0: never).
void cancel_at_call(int n);
HostCallbacks recording_callbacks();

// A host file of 32-bit floats read whole (the bundled terrain).
std::vector<float> read_floats(const std::string& path);

}  // namespace test_host
