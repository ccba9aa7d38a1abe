/*
 * An nd_item is a value the runtime builds from a pointer to the launch's geometry plus the item's
 * own global, local and group ids and its local linear index. Range, offset and nd_range queries
 * read through the geometry pointer, while id queries return the stored fields. get_group and
 * get_sub_group build fresh views from the same geometry and local linear index, and barrier hands
 * that index to detail::nd_barrier together with the geometry's exec member.
 */
#pragma once
// sycl::nd_item<D>: a work item of an nd-range kernel.
#include <cstddef>

#include <sycl/detail/fiber.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/detail/nd_geometry.hpp>
#include <sycl/group.hpp>
#include <sycl/id.hpp>
#include <sycl/memory_order.hpp>
#include <sycl/nd_range.hpp>
#include <sycl/range.hpp>
#include <sycl/sub_group.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

template <int Dimensions = 1>
class nd_item {
 public:
  static constexpr int dimensions = Dimensions;

  nd_item() = delete;

  id<Dimensions> get_global_id() const { return global_; }
  std::size_t get_global_id(int dimension) const { return global_[dimension]; }
  // Row-major position in the global range, not counting the offset.
  std::size_t get_global_linear_id() const {
    // Example in one dimension: offset 10 and global id 13 give linearize({3}, global range), that
    // is 3.
    return detail::linearize(global_ - geo_->offset, geo_->global);
  }
  id<Dimensions> get_local_id() const { return local_; }
  std::size_t get_local_id(int dimension) const { return local_[dimension]; }
  std::size_t get_local_linear_id() const { return local_linear_; }

  group<Dimensions> get_group() const { return group<Dimensions>(geo_, group_, local_, local_linear_); }
  std::size_t get_group(int dimension) const { return group_[dimension]; }
  std::size_t get_group_linear_id() const { return detail::linearize(group_, geo_->groups); }
  sub_group get_sub_group() const {
    return sub_group(geo_->exec, local_linear_, geo_->sub_group_size, geo_->group_items);
  }

  range<Dimensions> get_group_range() const { return geo_->groups; }
  std::size_t get_group_range(int dimension) const { return geo_->groups[dimension]; }
  range<Dimensions> get_global_range() const { return geo_->global; }
  std::size_t get_global_range(int dimension) const { return geo_->global[dimension]; }
  range<Dimensions> get_local_range() const { return geo_->local; }
  std::size_t get_local_range(int dimension) const { return geo_->local[dimension]; }
  id<Dimensions> get_offset() const { return geo_->offset; }
  nd_range<Dimensions> get_nd_range() const {
    return nd_range<Dimensions>(geo_->global, geo_->local, geo_->offset);
  }

  // A work-group barrier (see group_barrier).
  void barrier(access::fence_space = access::fence_space::global_and_local) const {
    // The fence space argument is ignored; only the geometry's exec and this item's local linear
    // index reach nd_barrier.
    detail::nd_barrier(geo_->exec, local_linear_, false);
  }
  void mem_fence(access::fence_space = access::fence_space::global_and_local) const {
    // A sequentially consistent fence whatever fence space is asked for.
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
  }

  friend bool operator==(const nd_item& a, const nd_item& b) {
    // Equality compares the geometry by address and the global id only; local and group ids are
    // not looked at.
    return a.geo_ == b.geo_ && a.global_ == b.global_;
  }
  friend bool operator!=(const nd_item& a, const nd_item& b) { return !(a == b); }

  // Runtime use.
  nd_item(const detail::nd_geometry<Dimensions>* geo, const id<Dimensions>& global,
          const id<Dimensions>& local, const id<Dimensions>& group, std::size_t local_linear)
      : geo_(geo), global_(global), local_(local), group_(group), local_linear_(local_linear) {}

 private:
  // Not owned: the geometry must outlive every nd_item that points to it.
  const detail::nd_geometry<Dimensions>* geo_;
  id<Dimensions> global_;
  id<Dimensions> local_;
  id<Dimensions> group_;
  std::size_t local_linear_;
};

HOSTSYCL_NAMESPACE_END  // sycl
