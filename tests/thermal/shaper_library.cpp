#include "shaper_library.hpp"

namespace shaper_test {

const Library& library() {
    static const Library loaded{
        test_host::library_export<decltype(&::CreateSyclQueue)>("CreateSyclQueue"),
        test_host::library_export<decltype(&::DestroySyclQueue)>("DestroySyclQueue"),
        test_host::library_export<decltype(&::ThermalShaper_Process)>("ThermalShaper_Process")};
    return loaded;
}

}  // namespace shaper_test
