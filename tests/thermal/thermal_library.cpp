#include "thermal_library.hpp"

namespace thermal_test {

const Library& library() {
    static const Library loaded{
        test_host::library_export<decltype(&::CreateSyclQueue)>("CreateSyclQueue"),
        test_host::library_export<decltype(&::DestroySyclQueue)>("DestroySyclQueue"),
        test_host::library_export<decltype(&::ThermalSimulation)>("ThermalSimulation")};
    return loaded;
}

}  // namespace thermal_test
