#pragma once
// sycl::accessor: access to a buffer from a command group. Commands run inside the command group,
// so an accessor points straight into the buffer's storage. Made with the handler (or required by
// it), it makes the command wait its turn on the buffer (detail/buffer_access.hpp).
#include <cstddef>
#include <type_traits>

#include <sycl/access.hpp>
#include <sycl/buffer.hpp>
#include <sycl/detail/accessor_base.hpp>
#include <sycl/detail/kernel_scope.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/handler.hpp>
#include <sycl/multi_ptr.hpp>
#include <sycl/property.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

template <typename DataT, int Dimensions, access_mode AccessMode, target AccessTarget,
          access::placeholder IsPlaceholder>
class accessor
    : public detail::accessor_base<
          std::conditional_t<AccessMode == access_mode::read, const std::remove_const_t<DataT>,
                             std::remove_const_t<DataT>>,
          Dimensions> {
  using value_t = std::conditional_t<AccessMode == access_mode::read, const std::remove_const_t<DataT>,
                                     std::remove_const_t<DataT>>;
  using base = detail::accessor_base<value_t, Dimensions>;
  using buffer_elem = std::remove_const_t<DataT>;

 public:
  accessor() = default;

  template <typename T, typename A,
            std::enable_if_t<std::is_same_v<std::remove_const_t<T>, buffer_elem>, int> = 0>
  accessor(buffer<T, Dimensions, A>& b, handler& cgh, const property_list& = {})
      : base(b.detail_data_on(cgh.detail_device()), b.get_range()), access_(&b.detail_storage()->access) {
    cgh.require(*this);
  }
  template <typename T, typename A, access_mode M,
            std::enable_if_t<std::is_same_v<std::remove_const_t<T>, buffer_elem>, int> = 0>
  accessor(buffer<T, Dimensions, A>& b, handler& cgh, mode_tag_t<M>, const property_list& = {})
      : base(b.detail_data_on(cgh.detail_device()), b.get_range()), access_(&b.detail_storage()->access) {
    cgh.require(*this);
  }
  template <typename T, typename A, access_mode M, target Tg,
            std::enable_if_t<std::is_same_v<std::remove_const_t<T>, buffer_elem>, int> = 0>
  accessor(buffer<T, Dimensions, A>& b, handler& cgh, mode_target_tag_t<M, Tg>, const property_list& = {})
      : base(b.detail_data_on(cgh.detail_device()), b.get_range()), access_(&b.detail_storage()->access) {
    cgh.require(*this);
  }
  // Placeholder forms: a command group names them with handler::require.
  template <typename T, typename A,
            std::enable_if_t<std::is_same_v<std::remove_const_t<T>, buffer_elem>, int> = 0>
  explicit accessor(buffer<T, Dimensions, A>& b, const property_list& = {})
      : base(b.detail_data(), b.get_range()), access_(&b.detail_storage()->access) {}
  template <typename T, typename A, access_mode M,
            std::enable_if_t<std::is_same_v<std::remove_const_t<T>, buffer_elem>, int> = 0>
  accessor(buffer<T, Dimensions, A>& b, mode_tag_t<M>, const property_list& = {})
      : base(b.detail_data(), b.get_range()), access_(&b.detail_storage()->access) {}

  bool is_placeholder() const noexcept { return IsPlaceholder == access::placeholder::true_t; }

  // In the strict accessor mode (see detail/kernel_scope.hpp) these throw when asked for inside
  // a command group but outside its kernel; otherwise they never throw.
  global_ptr<value_t> get_pointer() const {
    if (detail::strict_accessors) detail::check_pointer_in_kernel("get_pointer");
    return global_ptr<value_t>(this->ptr_);
  }
  template <access::decorated Decorated = access::decorated::no>
  multi_ptr<value_t, access::address_space::global_space, Decorated> get_multi_ptr() const {
    if (detail::strict_accessors) detail::check_pointer_in_kernel("get_multi_ptr");
    return multi_ptr<value_t, access::address_space::global_space, Decorated>(this->ptr_);
  }

  // Runtime use: the access order of the buffer (null for a default-made accessor), and whether
  // the accessor writes.
  detail::buffer_access* detail_access() const noexcept { return access_; }
  static constexpr bool detail_writes = AccessMode != access_mode::read;

 private:
  detail::buffer_access* access_ = nullptr;
};

template <typename T, int D, typename A>
accessor(buffer<T, D, A>&, handler&, const property_list& = {})
    -> accessor<T, D, access_mode::read_write, target::device>;
template <typename T, int D, typename A, access_mode M>
accessor(buffer<T, D, A>&, handler&, mode_tag_t<M>, const property_list& = {})
    -> accessor<T, D, M, target::device>;
template <typename T, int D, typename A, access_mode M, target Tg>
accessor(buffer<T, D, A>&, handler&, mode_target_tag_t<M, Tg>, const property_list& = {})
    -> accessor<T, D, M, Tg>;
template <typename T, int D, typename A>
accessor(buffer<T, D, A>&, const property_list& = {})
    -> accessor<T, D, access_mode::read_write, target::device, access::placeholder::true_t>;
template <typename T, int D, typename A, access_mode M>
accessor(buffer<T, D, A>&, mode_tag_t<M>, const property_list& = {})
    -> accessor<T, D, M, target::device, access::placeholder::true_t>;

HOSTSYCL_NAMESPACE_END  // sycl
