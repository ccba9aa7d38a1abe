// SYCL buffers over the host's arrays, and the one-cell marker for an array the host did not give.
#pragma once

#include <sycl/sycl.hpp>

// A buffer over `host` of extent `range`. On a CPU device it works in the host array itself
// (use_host_ptr); elsewhere the runtime keeps its own copy. With write_back the host array
// receives the buffer's contents when its last copy ends; without, it is left alone.
// A null `host` gives an uninitialised buffer of extent 1 in every dimension (the marker),
// whatever the other arguments.
template <class T, int N>
sycl::buffer<T, N> create_buffer(T* host, sycl::range<N> range, sycl::queue& queue, bool write_back) {
    if (host == nullptr) {
        sycl::range<N> one = range;
        for (int d = 0; d < N; ++d) one[d] = 1;
        return sycl::buffer<T, N>(one);
    }
    const bool is_cpu = queue.get_device().is_cpu();
    sycl::buffer<T, N> buffer = is_cpu ? sycl::buffer<T, N>(host, range, {sycl::property::buffer::use_host_ptr{}})
                                       : sycl::buffer<T, N>(host, range);
    if (!write_back) buffer.set_final_data(nullptr);
    return buffer;
}
