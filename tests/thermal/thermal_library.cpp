/*
 * Gives the tests one handle on the ThermalSimulation export, loaded on first use.
 */
#include "thermal_library.hpp"

namespace thermal_test {

const test_host::OperationExports<decltype(&::ThermalSimulation)>& library() {
    static const test_host::OperationExports<decltype(&::ThermalSimulation)> loaded("ThermalSimulation");
    return loaded;
}

}  // namespace thermal_test
