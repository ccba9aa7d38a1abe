// DuneSimulation as a host reaches it: through the deliverable loaded with dlopen.
#pragma once

#include "host_library.hpp"

namespace dune_test {

struct Library {
    decltype(&::CreateSyclQueue) create_queue;
    decltype(&::DestroySyclQueue) destroy_queue;
    decltype(&::DuneSimulation) simulate;
};

// Loaded once per process; throws when the library or a symbol is missing.
const Library& library();

}  // namespace dune_test
