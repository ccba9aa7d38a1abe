#pragma once
// The shape of an nd-range launch as one thread of it sees it; nd_item, group and sub_group point
// to it.
#include <cstddef>

#include <sycl/detail/fiber.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/id.hpp>
#include <sycl/range.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

template <int D>
struct nd_geometry {
  range<D> global;
  range<D> local;
  range<D> groups;
  id<D> offset;
  std::size_t group_items = 1;     // local.size()
  std::size_t sub_group_size = 1;  // items per sub-group (the last one of a group may be shorter)
  nd_exec_view* exec = nullptr;    // this thread's executor
};

// The id at row-major position l of r (the inverse of linearize).
template <int D>
constexpr id<D> delinearize(std::size_t l, const range<D>& r) {
  id<D> i;
  for (int d = D - 1; d > 0; --d) {
    i[d] = l % r[d];
    l /= r[d];
  }
  i[0] = l;
  return i;
}

HOSTSYCL_NAMESPACE_END  // sycl::detail
