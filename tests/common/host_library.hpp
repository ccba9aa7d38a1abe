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

// One operation's export beside the queue exports, as a test reaches them. An area's tests keep
// one, loaded once per process:
//   const test_host::OperationExports<decltype(&::DuneSimulation)>& library() {
//       static const test_host::OperationExports<decltype(&::DuneSimulation)> loaded("DuneSimulation");
//       return loaded;
//   }
// and call library().call(queue, ...), library().create_queue(...), library().destroy_queue(...).
template <class Operation>
struct OperationExports {
    explicit OperationExports(const char* name)
        : create_queue(library().create_queue),
          destroy_queue(library().destroy_queue),
          call(library_export<Operation>(name)) {}

    decltype(&::CreateSyclQueue) create_queue;
    decltype(&::DestroySyclQueue) destroy_queue;
    Operation call;
};

// "progress <percent>", "cancel?", "info <text>", "error <text>", "reserved <bytes>",
// "released <bytes>", "reserved3", "reserved7", in the order of the calls.
std::vector<std::string>& recorded();
// The recorded text of a progress call: "progress " and the percent as printf's %g gives it.
std::string progress_event(double percent);
// The host answers true to the n-th cancel_requested call from now (0: never).
void cancel_at_call(int n);
HostCallbacks recording_callbacks();

// A host file of 32-bit floats read whole (the bundled terrain).
std::vector<float> read_floats(const std::string& path);

}  // namespace test_host
