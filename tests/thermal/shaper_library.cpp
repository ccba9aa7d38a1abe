/*
 * Holds one process-wide handle to ThermalShaper_Process, built on the first call to library() and
 * reused afterwards.
 */
#include "shaper_library.hpp"

namespace shaper_test {

const test_host::OperationExports<decltype(&::ThermalShaper_Process)>& library() {
    static const test_host::OperationExports<decltype(&::ThermalShaper_Process)> loaded("ThermalShaper_Process");
    return loaded;
}

}  // namespace shaper_test
