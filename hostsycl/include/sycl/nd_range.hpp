/*
 * nd_range stores the global range, local range and offset exactly as given, with no check that
 * the local range divides the global one. The only derived value is the group range, and the
 * deduction guides below let the dimension be inferred from the range arguments.
 */
#pragma once
// sycl::nd_range<D>: a global index space cut into work-groups of one local range.
#include <cstddef>

#include <sycl/detail/namespace.hpp>
#include <sycl/id.hpp>
#include <sycl/range.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

template <int Dimensions = 1>
class nd_range {
 public:
  static constexpr int dimensions = Dimensions;

  nd_range(range<Dimensions> global_size, range<Dimensions> local_size,
           id<Dimensions> offset = id<Dimensions>())
      : global_(global_size), local_(local_size), offset_(offset) {}

  range<Dimensions> get_global_range() const { return global_; }
  range<Dimensions> get_local_range() const { return local_; }
  // Work-groups per dimension (0 in a dimension whose local extent is 0, which a launch rejects).
  range<Dimensions> get_group_range() const {
    range<Dimensions> r;
    // Integer division truncates: global 10 and local 4 give 2 groups, and the remaining 2 items
    // fill no whole group.
    for (int d = 0; d < Dimensions; ++d) r[d] = local_[d] == 0 ? 0 : global_[d] / local_[d];
    return r;
  }
  id<Dimensions> get_offset() const { return offset_; }

  // All three members take part, so equal ranges with different offsets compare unequal.
  friend bool operator==(const nd_range& a, const nd_range& b) {
    return a.global_ == b.global_ && a.local_ == b.local_ && a.offset_ == b.offset_;
  }
  friend bool operator!=(const nd_range& a, const nd_range& b) { return !(a == b); }

 private:
  range<Dimensions> global_;
  range<Dimensions> local_;
  id<Dimensions> offset_;
};

nd_range(range<1>, range<1>) -> nd_range<1>;
nd_range(range<2>, range<2>) -> nd_range<2>;
nd_range(range<3>, range<3>) -> nd_range<3>;
nd_range(range<1>, range<1>, id<1>) -> nd_range<1>;
nd_range(range<2>, range<2>, id<2>) -> nd_range<2>;
nd_range(range<3>, range<3>, id<3>) -> nd_range<3>;

HOSTSYCL_NAMESPACE_END  // sycl
