// Devices, device selection and the device list.
#include <sycl/detail/namespace.hpp>
#include <sycl/device.hpp>
#include <sycl/device_selector.hpp>
#include <sycl/platform.hpp>

#include "runtime_state.hpp"

HOSTSYCL_NAMESPACE_BEGIN(sycl)
namespace detail {

std::vector<std::shared_ptr<device_impl>> list_devices() {
  runtime_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Each call while faults remain throws and, unless the count is SIZE_MAX, uses one up.
  if (s.get_devices_fault_left > 0 && s.get_devices_fault.kind != fault_kind::none) {
    if (s.get_devices_fault_left != SIZE_MAX) --s.get_devices_fault_left;
    throw_fault(s.get_devices_fault);
  }
  // Returns a copy of the shared list taken under the lock.
  return s.devices;
}

void check_device_query(const device_impl& d, const char* query) {
  runtime_state& s = state();
  // A relaxed read of the flag lets the common case, no query faults anywhere, skip the mutex.
  if (!s.any_query_fault.load(std::memory_order_relaxed)) return;
  fault f;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (d.config.query_fault.kind == fault_kind::none) return;
    // An empty query name matches every query.
    if (!d.config.query_fault_query.empty() && d.config.query_fault_query != query) return;
    // The fault is copied so it is thrown after the mutex is released.
    f = d.config.query_fault;
  }
  throw_fault(f);
}

device select_device(const std::function<int(const device&)>& selector) {
  int best_score = -1;
  std::shared_ptr<device_impl> best;
  for (auto& impl : list_devices()) {
    const int score = selector(device(impl));
    // Negative scores reject a device, and the strict > keeps the first of equal scores: scores 3,
    // 5, 5 pick the second device.
    if (score >= 0 && score > best_score) {
      best_score = score;
      best = impl;
    }
  }
  // Reached when the list is empty or every score was negative.
  if (!best)
    throw exception(make_error_code(errc::runtime), "No device of the requested type is available");
  return device(std::move(best));
}

}  // namespace detail

device::device() : device(detail::select_device(default_selector_v)) {}

std::vector<device> device::get_devices(info::device_type type) {
  std::vector<device> out;
  for (auto& impl : detail::list_devices())
    if (type == info::device_type::all || impl->config.type == type) out.emplace_back(impl);
  return out;
}

platform device::get_platform() const { return platform(get_backend()); }

bool device::has(aspect a) const {
  // cpu, gpu, accelerator and custom follow from the device type; every other aspect must appear
  // in the config's aspect list.
  switch (a) {
    case aspect::cpu: return is_cpu();
    case aspect::gpu: return is_gpu();
    case aspect::accelerator: return is_accelerator();
    case aspect::custom: return impl_->config.type == info::device_type::custom;
    default: break;
  }
  for (aspect x : impl_->config.aspects)
    if (x == a) return true;
  return false;
}

HOSTSYCL_NAMESPACE_END  // sycl
