#pragma once
// sycl::range<D>: the extent of a kernel's index space or of a buffer.
#include <cstddef>
#include <type_traits>

#include <sycl/detail/array_base.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

template <int D = 1>
class range : public detail::array_base<D, range<D>> {
 public:
  constexpr range() = default;
  template <int E = D, std::enable_if_t<E == 1, int> = 0>
  constexpr range(std::size_t d0) { this->v_[0] = d0; }
  template <int E = D, std::enable_if_t<E == 2, int> = 0>
  constexpr range(std::size_t d0, std::size_t d1) { this->v_[0] = d0; this->v_[1] = d1; }
  template <int E = D, std::enable_if_t<E == 3, int> = 0>
  constexpr range(std::size_t d0, std::size_t d1, std::size_t d2) {
    this->v_[0] = d0; this->v_[1] = d1; this->v_[2] = d2;
  }

  // Number of elements: the product of the extents.
  constexpr std::size_t size() const {
    std::size_t n = 1;
    for (int i = 0; i < D; ++i) n *= this->v_[i];
    return n;
  }
};

range(std::size_t) -> range<1>;
range(std::size_t, std::size_t) -> range<2>;
range(std::size_t, std::size_t, std::size_t) -> range<3>;

HOSTSYCL_NAMESPACE_END  // sycl
