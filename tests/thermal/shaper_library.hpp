// The real shared library as a host loads it (dlopen), and host callbacks made of plain
// functions that record every call in order.
#pragma once

#include <orvo.h>

#include <string>
#include <vector>

namespace shaper_test {

struct Library {
    decltype(&::CreateSyclQueue) create_queue;
    decltype(&::DestroySyclQueue) destroy_queue;
    decltype(&::ThermalShaper_Process) process;
};

// Loaded once per process; fails the test when the library or a symbol is missing.
const Library& library();

// "progress 0", "cancel?", "info <text>", "error <text>", "reserved <bytes>", "released <bytes>".
std::vector<std::string>& recorded();
HostCallbacks recording_callbacks();

// A host file of 32-bit floats read whole (the bundled terrain).
std::vector<float> read_floats(const std::string& path);

}  // namespace shaper_test
