#pragma once
// Row proxies for the [z][y][x] indexing of accessors.
#include <cstddef>

#include <sycl/detail/bounds.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/range.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

// A view of the trailing Rem dimensions of an accessor of D dimensions, starting at base.
template <typename V, int D, int Rem>
class subscript {
 public:
  subscript(V* base, const range<D>& r) : base_(base), range_(r) {}
  decltype(auto) operator[](std::size_t i) const {
    constexpr int dim = D - Rem;  // the dimension this index selects
    HOSTSYCL_CHECK_INDEX("accessor index", i, range_[dim]);
    std::size_t stride = 1;
    for (int d = dim + 1; d < D; ++d) stride *= range_[d];
    if constexpr (Rem == 1)
      return (base_[i]);
    else
      return subscript<V, D, Rem - 1>(base_ + i * stride, range_);
  }

 private:
  V* base_;
  range<D> range_;
};

HOSTSYCL_NAMESPACE_END  // sycl::detail
