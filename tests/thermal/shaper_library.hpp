// ThermalShaper_Process as a host reaches it: through the deliverable loaded with dlopen.
#pragma once

#include "host_library.hpp"

namespace shaper_test {

// Loaded once per process; throws when the library or a symbol is missing.
const test_host::OperationExports<decltype(&::ThermalShaper_Process)>& library();

using test_host::read_floats;
using test_host::recorded;
using test_host::recording_callbacks;

}  // namespace shaper_test
