/*
 * Builds the queue each resampling test runs on: it registers the host device and a simulated
 * graphics processor, then selects one.
 */
#include "device_arrays.hpp"

#include <hostsycl/control.hpp>

namespace resampling_test {

sycl::queue make_queue(Device device) {
    namespace control = hostsycl::control;
    control::set_devices({control::host_device_config(), control::cuda_gpu_config()});
    // In-order, so each submission waits for the ones before it.
    const sycl::property_list in_order{sycl::property::queue::in_order{}};
    if (device == Device::cpu) return sycl::queue(sycl::cpu_selector_v, in_order);
    return sycl::queue(sycl::gpu_selector_v, in_order);
}

}  // namespace resampling_test
