#pragma once
// sycl::local_accessor<T, D>: work-group local memory of an nd-range kernel.
//
// Constructing one in a command group reserves a block (size and alignment of T) in the group's
// local arena. Each thread of the launch copies the kernel once, while its own scratch block is the
// "binding arena"; the copy constructor then points the accessor straight at its block of that
// scratch, so an access costs no more than a plain pointer access. The scratch is reused by every
// group the thread runs; its contents at the start of a group are unspecified.
#include <cstddef>
#include <type_traits>

#include <sycl/access.hpp>
#include <sycl/detail/bounds.hpp>
#include <sycl/detail/fiber.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/detail/subscript.hpp>
#include <sycl/exception.hpp>
#include <sycl/handler.hpp>
#include <sycl/id.hpp>
#include <sycl/multi_ptr.hpp>
#include <sycl/property.hpp>
#include <sycl/range.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

template <typename DataT, int Dimensions = 1>
class local_accessor {
 public:
  using value_type = DataT;
  using element_type = DataT;
  using reference = DataT&;
  using const_reference = const DataT&;
  using size_type = std::size_t;
  using iterator = DataT*;
  using const_iterator = const DataT*;
  static constexpr int dimensions = Dimensions;

  local_accessor() = default;
  local_accessor(range<Dimensions> r, handler& cgh, const property_list& = {})
      : range_(r), offset_(cgh.detail_local_alloc(bytes_of(r), alignof(DataT))) {}
  template <int E = Dimensions, std::enable_if_t<E == 1, int> = 0>
  local_accessor(std::size_t count, handler& cgh, const property_list& props = {})
      : local_accessor(range<1>(count), cgh, props) {}

  local_accessor(const local_accessor& o) : ptr_(o.ptr_), range_(o.range_), offset_(o.offset_) { bind(); }
  local_accessor& operator=(const local_accessor& o) {
    ptr_ = o.ptr_;
    range_ = o.range_;
    offset_ = o.offset_;
    bind();
    return *this;
  }

  DataT& operator[](const id<Dimensions>& i) const {
#if defined(HOSTSYCL_BOUNDS_CHECKS)
    for (int d = 0; d < Dimensions; ++d) HOSTSYCL_CHECK_INDEX("local_accessor index", i[d], range_[d]);
#endif
    return ptr_[detail::linearize(i, range_)];
  }
  decltype(auto) operator[](std::size_t i) const {
    if constexpr (Dimensions == 1) {
      HOSTSYCL_CHECK_INDEX("local_accessor index", i, range_[0]);
      return (ptr_[i]);
    } else {
      return detail::subscript<DataT, Dimensions, Dimensions>(ptr_, range_)[i];
    }
  }

  range<Dimensions> get_range() const { return range_; }
  std::size_t size() const noexcept { return range_.size(); }
  std::size_t get_count() const noexcept { return size(); }
  std::size_t byte_size() const noexcept { return size() * sizeof(DataT); }
  std::size_t get_size() const noexcept { return byte_size(); }
  std::size_t max_size() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }

  DataT* get_pointer() const noexcept { return ptr_; }
  template <access::decorated Decorated = access::decorated::no>
  multi_ptr<DataT, access::address_space::local_space, Decorated> get_multi_ptr() const noexcept {
    return multi_ptr<DataT, access::address_space::local_space, Decorated>(ptr_);
  }
  iterator begin() const noexcept { return ptr_; }
  iterator end() const noexcept { return ptr_ + size(); }

  friend bool operator==(const local_accessor& a, const local_accessor& b) {
    return a.offset_ == b.offset_ && a.range_ == b.range_;
  }
  friend bool operator!=(const local_accessor& a, const local_accessor& b) { return !(a == b); }

 private:
  // Bytes of r elements; a size that does not fit in memory is refused before it reaches the arena.
  static std::size_t bytes_of(const range<Dimensions>& r) {
    std::size_t bytes = sizeof(DataT);
    for (int d = 0; d < Dimensions; ++d)
      if (__builtin_mul_overflow(bytes, r[d], &bytes) || bytes > (std::size_t{1} << 48))
        throw exception(make_error_code(errc::memory_allocation), "local_accessor larger than any local memory");
    return bytes;
  }
  void bind() {
    if (void* arena = detail::nd_binding_arena())
      ptr_ = reinterpret_cast<DataT*>(static_cast<char*>(arena) + offset_);
  }

  DataT* ptr_ = nullptr;
  range<Dimensions> range_;
  std::size_t offset_ = 0;
};

HOSTSYCL_NAMESPACE_END  // sycl
