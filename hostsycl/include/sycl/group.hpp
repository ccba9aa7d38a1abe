/*
 * Describes the work-group of the calling item from two sources: a shared nd_geometry with the
 * launch's ranges, and per-item values for the group id and the caller's local id. Range queries
 * read the geometry. get_group_linear_id is computed on each call, while the local linear id is
 * stored. Equality compares the geometry pointer and the group id, so items of the same group
 * compare equal even though their local ids differ.
 */
#pragma once
// sycl::group<D>: the work-group of the calling work item.
#include <cstddef>

#include <sycl/detail/namespace.hpp>
#include <sycl/detail/nd_geometry.hpp>
#include <sycl/id.hpp>
#include <sycl/memory_order.hpp>
#include <sycl/range.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

template <int D> class nd_item;

template <int Dimensions = 1>
class group {
 public:
  using id_type = id<Dimensions>;
  using range_type = range<Dimensions>;
  using linear_id_type = std::size_t;
  static constexpr int dimensions = Dimensions;
  static constexpr memory_scope fence_scope = memory_scope::work_group;

  // Groups come only from the runtime constructor, which needs the geometry.
  group() = delete;

  id<Dimensions> get_group_id() const { return group_id_; }
  std::size_t get_group_id(int dimension) const { return group_id_[dimension]; }
  std::size_t operator[](int dimension) const { return group_id_[dimension]; }
  // The calling work item's position in the group.
  id<Dimensions> get_local_id() const { return local_id_; }
  std::size_t get_local_id(int dimension) const { return local_id_[dimension]; }
  range<Dimensions> get_local_range() const { return geo_->local; }
  std::size_t get_local_range(int dimension) const { return geo_->local[dimension]; }
  // The geometry keeps only the actual local range, so the maximum returned is that same range.
  range<Dimensions> get_max_local_range() const { return geo_->local; }
  range<Dimensions> get_group_range() const { return geo_->groups; }
  std::size_t get_group_range(int dimension) const { return geo_->groups[dimension]; }
  range<Dimensions> get_global_range() const { return geo_->global; }

  // Row-major linearisation by detail::linearize over the group range.
  std::size_t get_group_linear_id() const { return detail::linearize(group_id_, geo_->groups); }
  std::size_t get_local_linear_id() const { return local_linear_; }
  std::size_t get_group_linear_range() const { return geo_->groups.size(); }
  std::size_t get_local_linear_range() const { return geo_->group_items; }
  // Exactly one item per group has local linear id 0, so exactly one is the leader.
  bool leader() const { return local_linear_ == 0; }

  friend bool operator==(const group& a, const group& b) {
    return a.geo_ == b.geo_ && a.group_id_ == b.group_id_;
  }
  friend bool operator!=(const group& a, const group& b) { return !(a == b); }

  // Runtime use.
  group(const detail::nd_geometry<Dimensions>* geo, const id<Dimensions>& group_id,
        const id<Dimensions>& local_id, std::size_t local_linear)
      : geo_(geo), group_id_(group_id), local_id_(local_id), local_linear_(local_linear) {}
  // Handed to detail::nd_barrier by group_barrier.
  detail::nd_exec_view* detail_exec() const { return geo_->exec; }

 private:
  // Not owned: the geometry must outlive every group that points to it.
  const detail::nd_geometry<Dimensions>* geo_;
  id<Dimensions> group_id_;
  id<Dimensions> local_id_;
  std::size_t local_linear_;
};

HOSTSYCL_NAMESPACE_END  // sycl
