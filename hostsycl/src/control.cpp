// The runtime's control API (simulated devices, fault injection).
#include <hostsycl/control.hpp>

#include <sycl/detail/buffer_storage.hpp>
#include <sycl/detail/kernel_scope.hpp>
#include <sycl/detail/namespace.hpp>

#include "runtime_state.hpp"

HOSTSYCL_NAMESPACE_BEGIN(hostsycl, control)

using sycl::detail::runtime_state;
using sycl::detail::state;

device_config host_device_config() { return sycl::detail::default_host_config(); }
device_config cuda_gpu_config() { return sycl::detail::default_cuda_config(); }

// Installs under the runtime mutex, so no list_devices call sees a half-built list.
void set_devices(const std::vector<device_config>& configs) {
  runtime_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  sycl::detail::install_devices(s, configs);
}

std::vector<device_config> devices() {
  runtime_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<device_config> out;
  // Returns copies of the configs, so editing them leaves the devices unchanged.
  for (const auto& d : s.devices) out.push_back(d->config);
  return out;
}

// Clears faults, restores the device list captured at startup and turns the fresh-buffer fill off.
void reset() {
  runtime_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  sycl::detail::clear_faults(s);
  sycl::detail::install_devices(s, s.startup_devices);
  sycl::detail::fresh_buffer_fill.store(-1);
}

void set_query_fault(std::size_t index, fault f, const std::string& query) {
  runtime_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // An index past the device list is ignored.
  if (index >= s.devices.size()) return;
  s.devices[index]->config.query_fault = std::move(f);
  s.devices[index]->config.query_fault_query = query;
  // Recomputed over all devices so check_device_query can skip the lock while no device has a
  // query fault.
  bool any = false;
  for (const auto& d : s.devices) any = any || d->config.query_fault.kind != fault_kind::none;
  s.any_query_fault = any;
}

void set_get_devices_fault(fault f, std::size_t times) {
  runtime_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // times is forced to 0 for fault_kind::none; SIZE_MAX keeps the fault active indefinitely
  // because list_devices never counts that value down.
  s.get_devices_fault_left = f.kind == fault_kind::none ? 0 : times;
  s.get_devices_fault = std::move(f);
}

void fail_next_kernels(std::size_t n, kernel_fault_kind kind, fault f, std::size_t after) {
  runtime_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.kernel_fault_kind = kind;
  s.kernel_faults_after = after;
  s.kernel_fault = std::move(f);
  // n is forced to 0 for kernel_fault_kind::none.
  s.kernel_faults_left = kind == kernel_fault_kind::none ? 0 : n;
}

void record_async_error(sycl::queue& q, fault f) {
  // Nothing is recorded when make_fault_exception gives an empty result.
  if (auto e = sycl::detail::make_fault_exception(f)) q.detail_impl().record_async(e);
}

void fail_device_allocation(std::size_t k) {
  runtime_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.device_alloc_countdown = k;
}

void fail_host_allocation(std::size_t k) {
  runtime_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.host_alloc_countdown = k;
}

void set_strict_accessors(bool on) { sycl::detail::strict_accessors = on; }

// Values outside 0 to 255, e.g. 256 or -5, store -1 and turn filling off.
void set_fresh_buffer_fill(int byte) { sycl::detail::fresh_buffer_fill.store(byte < 0 || byte > 255 ? -1 : byte); }

std::uint64_t device_memory_in_use(const sycl::device& d) { return d.detail_impl().device_bytes_in_use.load(); }

HOSTSYCL_NAMESPACE_END  // hostsycl::control
