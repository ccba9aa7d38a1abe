#pragma once
// Storage and indexing shared by accessor and host_accessor: a pointer to the buffer's first
// element and the buffer's range; id indexing is row-major, [i][j][k] indexing goes through
// row proxies.
#include <cstddef>

#include <sycl/detail/bounds.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/detail/subscript.hpp>
#include <sycl/id.hpp>
#include <sycl/multi_ptr.hpp>
#include <sycl/range.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

template <typename V, int D>
class accessor_base {
 public:
  using value_type = V;
  using reference = V&;
  using const_reference = const V&;
  using size_type = std::size_t;

  accessor_base() = default;
  accessor_base(V* p, const range<D>& r) : ptr_(p), range_(r) {}

  V& operator[](const id<D>& i) const {
#if defined(HOSTSYCL_BOUNDS_CHECKS)
    for (int d = 0; d < D; ++d) HOSTSYCL_CHECK_INDEX("accessor index", i[d], range_[d]);
#endif
    return ptr_[linearize(i, range_)];
  }
  decltype(auto) operator[](std::size_t i) const {
    if constexpr (D == 1) {
      HOSTSYCL_CHECK_INDEX("accessor index", i, range_[0]);
      return (ptr_[i]);
    } else {
      return subscript<V, D, D>(ptr_, range_)[i];
    }
  }

  range<D> get_range() const { return range_; }
  id<D> get_offset() const { return id<D>{}; }
  std::size_t size() const noexcept { return range_.size(); }
  std::size_t get_count() const noexcept { return size(); }
  std::size_t byte_size() const noexcept { return size() * sizeof(V); }
  std::size_t get_size() const noexcept { return byte_size(); }
  bool empty() const noexcept { return size() == 0; }

  V* begin() const { return ptr_; }
  V* end() const { return ptr_ + size(); }

  // Runtime use: the first element.
  V* detail_ptr() const { return ptr_; }

 protected:
  V* ptr_ = nullptr;
  range<D> range_;
};

HOSTSYCL_NAMESPACE_END  // sycl::detail
