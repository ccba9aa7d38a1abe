/*
 * An item holds an id and the kernel range. The default constructor is deleted and the
 * two-argument constructor is private, so only detail_make creates one. Equality compares both
 * parts, and get_offset returns a zero id whatever WithOffset is.
 */
#pragma once
// sycl::item<D>: a work item of a range kernel (its id and the kernel's range).
#include <cstddef>
#include <type_traits>

#include <sycl/detail/namespace.hpp>
#include <sycl/id.hpp>
#include <sycl/range.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

template <int D = 1, bool WithOffset = false>
class item {
 public:
  item() = delete;
  constexpr id<D> get_id() const { return id_; }
  constexpr std::size_t get_id(int dimension) const { return id_[dimension]; }
  constexpr std::size_t operator[](int dimension) const { return id_[dimension]; }
  constexpr range<D> get_range() const { return range_; }
  constexpr std::size_t get_range(int dimension) const { return range_[dimension]; }
  // Row-major through detail::linearize: id {1, 2} in range {3, 4} gives 1*4 + 2 = 6.
  constexpr std::size_t get_linear_id() const { return detail::linearize(id_, range_); }
  constexpr id<D> get_offset() const { return id<D>{}; }

  constexpr operator id<D>() const { return id_; }
  // Only item<1> converts to size_t, giving its single coordinate.
  constexpr operator std::size_t() const
    requires(D == 1)
  {
    return id_[0];
  }

  friend constexpr bool operator==(const item& a, const item& b) {
    return a.id_ == b.id_ && a.range_ == b.range_;
  }
  friend constexpr bool operator!=(const item& a, const item& b) { return !(a == b); }

  // Runtime use: made by the kernel launchers.
  static constexpr item detail_make(const id<D>& i, const range<D>& r) { return item(i, r); }

 private:
  constexpr item(const id<D>& i, const range<D>& r) : id_(i), range_(r) {}
  id<D> id_;
  range<D> range_;
};

HOSTSYCL_NAMESPACE_END  // sycl
