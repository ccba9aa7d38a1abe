/*
 * Wraps one shared device_impl: every query reads that impl's config, and copies of a device share
 * the same impl. Equality and the std::hash specialization both go by the impl's address, so they
 * agree for use as a map key. The selector constructor wraps the callable in a std::function, gets
 * a device from detail::select_device and then takes over that device's impl.
 */
#pragma once
// sycl::device: one compute device of the runtime.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <sycl/aspect.hpp>
#include <sycl/backend.hpp>
#include <sycl/detail/device_impl.hpp>
#include <sycl/detail/export.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/info/info.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

class platform;
class device;

namespace detail {
// Declared before device is complete so that the selector constructor template further down can
// delegate to it.
HOSTSYCL_API device select_device(const std::function<int(const device&)>& selector);
}

class HOSTSYCL_API device {
 public:
  // The device the default selector picks.
  device();
  // The enable_if keeps this overload out unless the argument can be called with a const device&
  // and gives something convertible to int, so a shared_ptr<device_impl> argument reaches the
  // runtime constructor instead.
  template <typename Selector,
            std::enable_if_t<std::is_invocable_r_v<int, const Selector&, const device&>, int> = 0>
  explicit device(const Selector& selector);

  static std::vector<device> get_devices(info::device_type type = info::device_type::all);

  bool is_cpu() const { return impl_->config.type == info::device_type::cpu; }
  bool is_gpu() const { return impl_->config.type == info::device_type::gpu; }
  bool is_accelerator() const { return impl_->config.type == info::device_type::accelerator; }
  backend get_backend() const noexcept { return impl_->config.backend; }
  platform get_platform() const;
  bool has(aspect a) const;

  template <typename Param>
  typename Param::return_type get_info() const {
    // The query name is checked against the impl before detail_get reads the config.
    detail::check_device_query(*impl_, Param::detail_name);
    return Param::detail_get(impl_->config);
  }

  // Identity, not content: two devices built from separate impls with the same config compare
  // unequal.
  friend bool operator==(const device& a, const device& b) { return a.impl_ == b.impl_; }
  friend bool operator!=(const device& a, const device& b) { return !(a == b); }

  // Runtime use.
  explicit device(std::shared_ptr<detail::device_impl> impl) : impl_(std::move(impl)) {}
  detail::device_impl& detail_impl() const { return *impl_; }
  const std::shared_ptr<detail::device_impl>& detail_impl_ptr() const { return impl_; }

 private:
  std::shared_ptr<detail::device_impl> impl_;
};

// The out-of-line definition repeats the enable_if without its default argument, which only the
// declaration may give.
template <typename Selector,
          std::enable_if_t<std::is_invocable_r_v<int, const Selector&, const device&>, int>>
device::device(const Selector& selector)
    : device(detail::select_device(std::function<int(const device&)>(selector))) {}

HOSTSYCL_NAMESPACE_END  // sycl

template <>
struct std::hash<sycl::device> {
  std::size_t operator()(const sycl::device& d) const noexcept {
    return std::hash<const void*>()(d.detail_impl_ptr().get());
  }
};
