#include "runtime/device_scan.hpp"

#include <cstdint>

namespace {

// The test queue's own handler: SYCL errors are dropped (they fail the test only through the
// result); any other exception leaves the handler and ends the attempt.
void drop_sycl_errors(sycl::exception_list errors) {
    for (const std::exception_ptr& error : errors) {
        try {
            std::rethrow_exception(error);
        } catch (const sycl::exception&) {
        }
    }
}

bool run_test_kernel(const sycl::device& device) {
    sycl::queue queue(device, drop_sycl_errors);
    std::int32_t a = 1, b = 2, c = 0;
    {
        sycl::buffer<std::int32_t, 1> a_buffer(&a, sycl::range<1>(1));
        sycl::buffer<std::int32_t, 1> b_buffer(&b, sycl::range<1>(1));
        sycl::buffer<std::int32_t, 1> c_buffer(&c, sycl::range<1>(1));
        queue.submit([&](sycl::handler& cgh) {
            sycl::accessor a_in(a_buffer, cgh, sycl::read_only);
            sycl::accessor b_in(b_buffer, cgh, sycl::read_only);
            sycl::accessor c_out(c_buffer, cgh, sycl::write_only);
            cgh.parallel_for(sycl::range<1>(1), [=](sycl::id<1> i) { c_out[i] = a_in[i] + b_in[i]; });
        });
    }
    queue.wait();
    queue.throw_asynchronous();
    return c == 3;
}

}  // namespace

bool test_device(const sycl::device& device) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            return run_test_kernel(device);
        } catch (...) {
        }
    }
    return false;
}
