#pragma once
// nd-range kernels, work-groups and sub-groups, barriers, local memory, atomics and reductions.
#include <sycl/atomic_ref.hpp>
#include <sycl/bit_cast.hpp>
#include <sycl/functional.hpp>
#include <sycl/group.hpp>
#include <sycl/group_barrier.hpp>
#include <sycl/local_accessor.hpp>
#include <sycl/memory_order.hpp>
#include <sycl/nd_item.hpp>
#include <sycl/nd_range.hpp>
#include <sycl/sub_group.hpp>
#include <sycl/detail/nd_launch.hpp>
#include <sycl/reduction.hpp>
#include <sycl/detail/reduction_launch.hpp>
