// A level's size as its kernels receive it: width and height in one 64-bit value.
#pragma once

#include <sycl/sycl.hpp>

namespace thermal_shaper {

template <int N>
struct Extent;

template <>
struct Extent<2> {
    sycl::vec<int, 2> size;  // element 0: width (columns), element 1: height (rows)

    Extent() = default;
    Extent(int width, int height) : size(width, height) {}
    // From a (rows, cols) range; the caller keeps the cell count below 2^31.
    explicit Extent(const sycl::range<2>& range)
        : size(static_cast<int>(range[1]), static_cast<int>(range[0])) {}

    int width() const { return size[0]; }
    int height() const { return size[1]; }
    int cells() const { return width() * height(); }
    sycl::range<2> range() const {
        return {static_cast<std::size_t>(height()), static_cast<std::size_t>(width())};
    }
};

static_assert(sizeof(Extent<2>) == 8, "kernels receive the extent as one 64-bit value");

}  // namespace thermal_shaper
