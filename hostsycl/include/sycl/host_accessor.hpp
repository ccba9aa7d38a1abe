/*
 * A host_accessor is an accessor_base over the buffer's data pointer and range, so element access
 * comes from that base. Read mode alone makes the element type const. Both buffer constructors
 * also build a host_hold over the buffer's storage in the same initializer list. Copies share that
 * hold through shared_ptr, so it ends with the last copy. The mode tag of the second constructor
 * is not read at run time; AccessMode, fixed by the template or by deduction, decides constness
 * and the hold's flag. A default-constructed accessor holds nothing.
 */
#pragma once
// sycl::host_accessor: access to a buffer from host code, pointing straight into the buffer's
// storage. Made, it waits for the commands running on the buffer; while it (or a copy) lives,
// commands on the buffer wait, and the storage lives on (detail/buffer_access.hpp).
#include <memory>
#include <type_traits>

#include <sycl/access.hpp>
#include <sycl/buffer.hpp>
#include <sycl/detail/accessor_base.hpp>
#include <sycl/detail/buffer_access.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/property.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

template <typename DataT, int Dimensions, access_mode AccessMode>
class host_accessor
    : public detail::accessor_base<
          std::conditional_t<AccessMode == access_mode::read, const std::remove_const_t<DataT>,
                             std::remove_const_t<DataT>>,
          Dimensions> {
  using value_t = std::conditional_t<AccessMode == access_mode::read, const std::remove_const_t<DataT>,
                                     std::remove_const_t<DataT>>;
  using base = detail::accessor_base<value_t, Dimensions>;
  using buffer_elem = std::remove_const_t<DataT>;

 public:
  host_accessor() = default;
  template <typename T, typename A,
            std::enable_if_t<std::is_same_v<std::remove_const_t<T>, buffer_elem>, int> = 0>
  explicit host_accessor(buffer<T, Dimensions, A>& b, const property_list& = {})
      : base(b.detail_data(), b.get_range()), hold_(hold(b)) {}
  template <typename T, typename A, access_mode M,
            std::enable_if_t<std::is_same_v<std::remove_const_t<T>, buffer_elem>, int> = 0>
  host_accessor(buffer<T, Dimensions, A>& b, mode_tag_t<M>, const property_list& = {})
      : base(b.detail_data(), b.get_range()), hold_(hold(b)) {}

  value_t* get_pointer() const noexcept { return this->ptr_; }

 private:
  template <typename B>
  static std::shared_ptr<detail::host_hold> hold(const B& b) {
    // The flag is false only for access_mode::read; every other mode passes true.
    return std::make_shared<detail::host_hold>(b.detail_storage(), AccessMode != access_mode::read);
  }

  std::shared_ptr<detail::host_hold> hold_;
};

// Without a tag, deduction picks read_write: a buffer<float, 2> gives host_accessor<float, 2,
// access_mode::read_write>.
template <typename T, int D, typename A>
host_accessor(buffer<T, D, A>&, const property_list& = {}) -> host_accessor<T, D, access_mode::read_write>;
template <typename T, int D, typename A, access_mode M>
host_accessor(buffer<T, D, A>&, mode_tag_t<M>, const property_list& = {}) -> host_accessor<T, D, M>;

HOSTSYCL_NAMESPACE_END  // sycl
