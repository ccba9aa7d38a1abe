/*
 * Declares the SYCL access vocabulary: modes, targets, address spaces, and tag objects that choose
 * an accessor's mode at construction. It also forward-declares accessor and host_accessor with
 * their default template arguments. The tags carry their mode and target only in their types.
 */
#pragma once
// Access modes, targets, address spaces and the mode tags of accessor construction.
#include <type_traits>

#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

enum class access_mode { read, write, read_write, discard_write, discard_read_write, atomic };
// global_buffer is an alias of device, so both name the same target value.
enum class target { device, host_task, constant_buffer, local, host_buffer, global_buffer = device };

namespace access {
using mode = sycl::access_mode;
using target = sycl::target;
enum class placeholder { false_t, true_t };
enum class address_space { global_space, local_space, constant_space, private_space, generic_space };
enum class decorated { no, yes, legacy };
}  // namespace access

template <access_mode M>
struct mode_tag_t {
  // The explicit default constructor means a bare {} cannot convert to a tag; code passes the
  // named constants below instead.
  explicit mode_tag_t() = default;
};
template <access_mode M, target T>
struct mode_target_tag_t {
  explicit mode_target_tag_t() = default;
};

inline constexpr mode_tag_t<access_mode::read> read_only{};
inline constexpr mode_tag_t<access_mode::read_write> read_write{};
inline constexpr mode_tag_t<access_mode::write> write_only{};
inline constexpr mode_target_tag_t<access_mode::read, target::host_task> read_only_host_task{};
inline constexpr mode_target_tag_t<access_mode::read_write, target::host_task> read_write_host_task{};
inline constexpr mode_target_tag_t<access_mode::write, target::host_task> write_only_host_task{};

// With a const DataT such as const float the default mode is read; otherwise it is read_write.
template <typename DataT, int Dimensions = 1,
          access_mode AccessMode = (std::is_const_v<DataT> ? access_mode::read : access_mode::read_write),
          target AccessTarget = target::device,
          access::placeholder IsPlaceholder = access::placeholder::false_t>
class accessor;

template <typename DataT, int Dimensions = 1,
          access_mode AccessMode = (std::is_const_v<DataT> ? access_mode::read : access_mode::read_write)>
class host_accessor;

HOSTSYCL_NAMESPACE_END  // sycl
