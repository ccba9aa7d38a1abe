// The real shared library as a host loads it (dlopen), and host callbacks made of plain
// functions that record every call in order.
#pragma once

#include <orvo.h>

#include <string>
#include <vector>

namespace thermal_test {

struct Library {
    decltype(&::CreateSyclQueue) create_queue;
    decltype(&::DestroySyclQueue) destroy_queue;
    decltype(&::ThermalSimulation) simulate;
};

// Loaded once per process; throws when the library or a symbol is missing.
const Library& library();

// "progress <percent>", "cancel?", "info <text>", "error <text>", "reserved <bytes>",
// "released <bytes>", in the order of the calls.
std::vector<std::string>& recorded();
// The host answers true to the n-th cancel_requested call from now (0: never).
void cancel_at_call(int n);
HostCallbacks recording_callbacks();

}  // namespace thermal_test
