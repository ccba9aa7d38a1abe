/*
 * Resolves the filter and generator exports once per process, and builds in-order queues on a
 * simulated graphics device.
 */
#include "filters_library.hpp"

namespace filters_test {

const Library& library() {
    // A function-local static: it is initialised on the first call, and every later call returns
    // the same record.
    static const Library loaded{
        test_host::library_export<decltype(&::CreateSyclQueue)>("CreateSyclQueue"),
        test_host::library_export<decltype(&::DestroySyclQueue)>("DestroySyclQueue"),
        test_host::library_export<decltype(&::MedianFilter)>("MedianFilter"),
        test_host::library_export<decltype(&::StampInstancer_Populate)>("StampInstancer_Populate"),
        test_host::library_export<decltype(&::Cellular3D_Render)>("Cellular3D_Render")};
    return loaded;
}

sycl::queue simulated_gpu_queue(const hostsycl::control::device_config& device) {
    // The host processor comes first and the given device second; the list stays set until
    // hostsycl::control::reset().
    hostsycl::control::set_devices({hostsycl::control::host_device_config(), device});
    // at(0) throws std::out_of_range if no device of type gpu is listed.
    return sycl::queue(sycl::device::get_devices(sycl::info::device_type::gpu).at(0),
                       sycl::property::queue::in_order{});
}

}  // namespace filters_test
