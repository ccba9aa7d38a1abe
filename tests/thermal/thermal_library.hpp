// ThermalSimulation as a host reaches it: through the deliverable loaded with dlopen.
#pragma once

#include "host_library.hpp"

namespace thermal_test {

// Loaded once per process; throws when the library or a symbol is missing.
const test_host::OperationExports<decltype(&::ThermalSimulation)>& library();

using test_host::cancel_at_call;
using test_host::recorded;
using test_host::recording_callbacks;

}  // namespace thermal_test
