// Platforms (one per backend) and contexts.
#include <sycl/context.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/platform.hpp>

#include "flavour.hpp"

HOSTSYCL_NAMESPACE_BEGIN(sycl)

platform::platform() : backend_(device().get_backend()) {}

// One platform per distinct backend, in the order its first device appears among all devices.
std::vector<platform> platform::get_platforms() {
  std::vector<platform> out;
  for (const device& d : device::get_devices()) {
    platform p(d.get_backend());
    bool seen = false;
    for (const platform& q : out) seen = seen || q == p;
    if (!seen) out.push_back(p);
  }
  return out;
}

// Keeps the devices of that type whose backend is this platform's.
std::vector<device> platform::get_devices(info::device_type type) const {
  std::vector<device> out;
  for (const device& d : device::get_devices(type))
    if (d.get_backend() == backend_) out.push_back(d);
  return out;
}

// ext_other, and any value not listed, give "Other".
std::string platform::detail_info(info::platform::name) const {
  switch (backend_) {
    case backend::opencl: return "OpenCL";
    case backend::ext_oneapi_level_zero: return "Level Zero";
    case backend::ext_oneapi_cuda: return "CUDA";
    case backend::ext_oneapi_hip: return "HIP";
    case backend::omp: return "OpenMP";
    case backend::ext_oneapi_native_cpu: return "Native CPU";
    case backend::ext_other: break;
  }
  return "Other";
}
// The vendor of the platform's first device; an empty string when it has none.
std::string platform::detail_info(info::platform::vendor) const {
  for (const device& d : get_devices()) return d.get_info<info::device::vendor>();
  return {};
}
std::string platform::detail_info(info::platform::version) const { return "1.0"; }
std::string platform::detail_info(info::platform::profile) const { return "FULL_PROFILE"; }

context::context(async_handler handler) : context(device(), std::move(handler)) {}

context::context(const device& d, async_handler handler)
    : context(std::vector<device>{d}, std::move(handler)) {}

// An empty list is refused. The impl is shared and const, so copies of a context share one impl.
context::context(const std::vector<device>& devices, async_handler handler) {
  if (devices.empty())
    throw exception(make_error_code(errc::invalid), "a context needs at least one device");
  impl_ = std::make_shared<const impl>(impl{devices, std::move(handler)});
}

// Copies share an impl and are always equal. In the plain flavour, separately built contexts are
// also equal when their device lists match element by element in the same order.
bool operator==(const context& a, const context& b) {
  if (a.impl_ == b.impl_) return true;
  if constexpr (detail::flavour::contexts_equal_by_devices) return a.impl_->devices == b.impl_->devices;
  return false;
}

// front() has an element because the constructor refuses empty lists.
platform context::get_platform() const { return impl_->devices.front().get_platform(); }

HOSTSYCL_NAMESPACE_END  // sycl
