#pragma once
// sycl::sub_group: a slice of a work-group.
//
// The items of a work-group, in the order of their linear local ids, are cut into consecutive
// sub-groups of S items; the last sub-group of a group whose size is not a multiple of S is
// shorter. S is the largest entry of the device's sub_group_sizes that does not exceed the
// work-group size (the work-group size when there is none), so a work-group whose size is listed
// there is exactly one sub-group. get_max_local_range() is S.
#include <cstddef>
#include <cstdint>

#include <sycl/detail/fiber.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/id.hpp>
#include <sycl/memory_order.hpp>
#include <sycl/range.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

class sub_group {
 public:
  using id_type = id<1>;
  using range_type = range<1>;
  using linear_id_type = std::uint32_t;
  static constexpr int dimensions = 1;
  static constexpr memory_scope fence_scope = memory_scope::sub_group;

  sub_group() = delete;

  id<1> get_group_id() const { return id<1>(item_ / size_); }
  id<1> get_local_id() const { return id<1>(item_ % size_); }
  range<1> get_local_range() const {
    const std::size_t first = item_ - item_ % size_;
    return range<1>(group_items_ - first < size_ ? group_items_ - first : size_);
  }
  range<1> get_max_local_range() const { return range<1>(size_); }
  range<1> get_group_range() const { return range<1>((group_items_ + size_ - 1) / size_); }

  linear_id_type get_group_linear_id() const { return static_cast<linear_id_type>(item_ / size_); }
  linear_id_type get_local_linear_id() const { return static_cast<linear_id_type>(item_ % size_); }
  linear_id_type get_group_linear_range() const {
    return static_cast<linear_id_type>(get_group_range()[0]);
  }
  linear_id_type get_local_linear_range() const {
    return static_cast<linear_id_type>(get_local_range()[0]);
  }
  bool leader() const { return item_ % size_ == 0; }

  // Runtime use: item is the calling item's linear id in its work-group.
  sub_group(detail::nd_exec_view* exec, std::size_t item, std::size_t size, std::size_t group_items)
      : exec_(exec), item_(item), size_(size), group_items_(group_items) {}
  detail::nd_exec_view* detail_exec() const { return exec_; }
  std::size_t detail_item() const { return item_; }

 private:
  detail::nd_exec_view* exec_;
  std::size_t item_;
  std::size_t size_;
  std::size_t group_items_;
};

HOSTSYCL_NAMESPACE_END  // sycl
