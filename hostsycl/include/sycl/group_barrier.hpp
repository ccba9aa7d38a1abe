#pragma once
// group_barrier: every work item of the group (or sub-group) that has not returned from the kernel
// reaches the barrier before any of them goes on. Each barrier is also a full memory fence.
//
// A group whose items never reach a barrier runs as a plain loop; the first barrier switches the
// group to one fiber per item (see sycl/detail/fiber.hpp).
#include <type_traits>

#include <sycl/detail/fiber.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/group.hpp>
#include <sycl/memory_order.hpp>
#include <sycl/sub_group.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

template <typename T>
struct is_group : std::false_type {};
template <int D>
struct is_group<group<D>> : std::true_type {};
template <>
struct is_group<sub_group> : std::true_type {};
template <typename T>
inline constexpr bool is_group_v = is_group<T>::value;

template <int D>
void group_barrier(const group<D>& g, memory_scope = group<D>::fence_scope) {
  detail::nd_barrier(g.detail_exec(), g.get_local_linear_id(), false);
}

inline void group_barrier(const sub_group& sg, memory_scope = sub_group::fence_scope) {
  detail::nd_barrier(sg.detail_exec(), sg.detail_item(), true);
}

HOSTSYCL_NAMESPACE_END  // sycl
