// The filter and generator exports as a host reaches them: through the deliverable loaded with
// dlopen; and queues on the simulated devices the tests compare.
#pragma once

#include "host_library.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

namespace filters_test {

struct Library {
    decltype(&::CreateSyclQueue) create_queue;
    decltype(&::DestroySyclQueue) destroy_queue;
    decltype(&::MedianFilter) median;
    decltype(&::StampInstancer_Populate) stamps;
    decltype(&::Cellular3D_Render) cellular;
};

// Loaded once per process; throws when the library or a symbol is missing.
const Library& library();

// An in-order queue on the first device of the list [host processor, `device`] of type gpu;
// the device list stays set until hostsycl::control::reset().
sycl::queue simulated_gpu_queue(const hostsycl::control::device_config& device);

}  // namespace filters_test
