#pragma once
// sycl::context: a list of devices. Two contexts are equal when they list the same devices in the
// same order; in the oneAPI flavour a context equals only itself (and its copies).
#include <memory>
#include <vector>

#include <sycl/detail/export.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/device.hpp>
#include <sycl/exception.hpp>
#include <sycl/platform.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

class HOSTSYCL_API context {
 public:
  // A context over the default device.
  explicit context(async_handler handler = {});
  explicit context(const device& d, async_handler handler = {});
  explicit context(const std::vector<device>& devices, async_handler handler = {});

  std::vector<device> get_devices() const { return impl_->devices; }
  platform get_platform() const;
  const async_handler& detail_handler() const { return impl_->handler; }

  friend HOSTSYCL_API bool operator==(const context& a, const context& b);
  friend bool operator!=(const context& a, const context& b) { return !(a == b); }

 private:
  struct impl {
    std::vector<device> devices;
    async_handler handler;
  };
  std::shared_ptr<const impl> impl_;
};

HOSTSYCL_NAMESPACE_END  // sycl
