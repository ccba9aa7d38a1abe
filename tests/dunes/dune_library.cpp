/*
 * Looks up the three exports once, on the first call, and returns that same table to every later
 * caller.
 */
#include "dune_library.hpp"

namespace dune_test {

const Library& library() {
    static const Library loaded{
        test_host::library_export<decltype(&::CreateSyclQueue)>("CreateSyclQueue"),
        test_host::library_export<decltype(&::DestroySyclQueue)>("DestroySyclQueue"),
        test_host::library_export<decltype(&::DuneSimulation)>("DuneSimulation")};
    return loaded;
}

}  // namespace dune_test
