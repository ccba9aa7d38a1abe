// Test grids moved between the host and two-dimensional buffers, row-major: a buffer read back
// whole, written from host values, filled with one value, or made filled.
#pragma once

#include <sycl/sycl.hpp>

#include <cstddef>
#include <vector>

namespace test_grids {

template <class T>
std::vector<T> read(sycl::buffer<T, 2>& g) {
    sycl::host_accessor a(g, sycl::read_only);
    const sycl::range<2> r = g.get_range();
    std::vector<T> v;
    v.reserve(r.size());
    for (std::size_t y = 0; y < r[0]; ++y)
        for (std::size_t x = 0; x < r[1]; ++x) v.push_back(a[sycl::id<2>(y, x)]);
    return v;
}

template <class T>
void write(sycl::buffer<T, 2>& g, const std::vector<T>& values) {
    sycl::host_accessor a(g, sycl::write_only);
    const sycl::range<2> r = g.get_range();
    for (std::size_t y = 0; y < r[0]; ++y)
        for (std::size_t x = 0; x < r[1]; ++x) a[sycl::id<2>(y, x)] = values[y * r[1] + x];
}

template <class T>
void fill(sycl::buffer<T, 2>& g, T value) {
    write(g, std::vector<T>(g.size(), value));
}

template <class T>
sycl::buffer<T, 2> filled(sycl::range<2> r, T value) {
    sycl::buffer<T, 2> g(r);
    fill(g, value);
    return g;
}

}  // namespace test_grids
