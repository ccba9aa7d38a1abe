/*
 * A platform is nothing but a backend value: construction from a backend stores it, and equality
 * compares it. get_info turns its Param into a tag object whose type picks one of the four private
 * detail_info overloads, so a Param with no overload fails to compile.
 */
#pragma once
// sycl::platform: the devices of one backend.
#include <string>
#include <vector>

#include <sycl/backend.hpp>
#include <sycl/detail/export.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/device.hpp>
#include <sycl/info/platform.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

class HOSTSYCL_API platform {
 public:
  // The platform of the default device.
  platform();
  // Explicit, so a backend value never converts to a platform implicitly.
  explicit platform(backend b) : backend_(b) {}

  static std::vector<platform> get_platforms();
  std::vector<device> get_devices(info::device_type type = info::device_type::all) const;
  backend get_backend() const noexcept { return backend_; }

  template <typename Param>
  typename Param::return_type get_info() const {
    return detail_info(Param{});
  }

  friend bool operator==(const platform& a, const platform& b) { return a.backend_ == b.backend_; }
  friend bool operator!=(const platform& a, const platform& b) { return !(a == b); }

 private:
  std::string detail_info(info::platform::name) const;
  std::string detail_info(info::platform::vendor) const;
  std::string detail_info(info::platform::version) const;
  std::string detail_info(info::platform::profile) const;
  backend backend_;
};

HOSTSYCL_NAMESPACE_END  // sycl
