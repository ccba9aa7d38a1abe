/*
 * Builds the process-wide runtime state once, at library load, through state(). The device list
 * starts as the single host CPU device and is replaced by the devices parsed from HOSTSYCL_DEVICES
 * when that variable is set and non-empty. A malformed text is reported on stderr, and the host
 * device alone is used. install_devices turns descriptions into indexed device_impl objects and
 * records whether any has a query fault. make_fault_exception and throw_fault turn an injected
 * fault record into its exception.
 */
#include "runtime_state.hpp"

#include "flavour.hpp"

#include <sycl/detail/namespace.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

std::uint64_t physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGE_SIZE);
  // When sysconf cannot report either value, the size falls back to 4 GiB (1 << 32 bytes).
  if (pages <= 0 || page <= 0) return std::uint64_t{1} << 32;
  // Both values are widened first, so 2,000,000 pages of 4096 bytes give 8,192,000,000 computed in
  // 64 bits rather than in long.
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
}

device_config default_host_config() {
  device_config c;
  c.type = info::device_type::cpu;
  c.backend = flavour::host_backend;
  c.name = "AdaptiveCpp OpenMP host device";
  c.vendor = "the AdaptiveCpp project";
  c.vendor_id = 0;
  c.driver_version = "1.0";
  c.architecture = "";
  c.global_mem_size = physical_memory_bytes();
  c.aspects = {aspect::fp64,
               aspect::atomic64,
               aspect::usm_device_allocations,
               aspect::usm_host_allocations,
               aspect::usm_atomic_host_allocations,
               aspect::usm_shared_allocations,
               aspect::usm_atomic_shared_allocations,
               aspect::usm_system_allocations};
  c.host_unified_memory = true;
  c.sub_group_sizes = {1};
  c.max_work_group_size = 1024;
  c.local_mem_size = 64 * 1024;
  const unsigned threads = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when unknown, so the device still reports one compute unit.
  c.max_compute_units = threads ? threads : 1;
  c.available = true;
  c.host_processor = true;
  return c;
}

// host_processor is false here, so USM device allocations on this device count against its 10 GiB
// global_mem_size.
device_config default_cuda_config() {
  device_config c;
  c.type = info::device_type::gpu;
  c.backend = backend::ext_oneapi_cuda;
  c.name = "NVIDIA GeForce RTX 3080";
  c.vendor = "NVIDIA";
  c.vendor_id = 4318;
  c.driver_version = "12040";
  c.architecture = "sm_86";
  c.global_mem_size = std::uint64_t{10} << 30;
  c.aspects = {aspect::fp64, aspect::atomic64, aspect::usm_device_allocations,
               aspect::usm_host_allocations, aspect::usm_shared_allocations};
  c.host_unified_memory = false;
  c.sub_group_sizes = {32};
  c.max_work_group_size = 1024;
  c.local_mem_size = 48 * 1024;
  c.max_compute_units = 68;
  c.available = true;
  c.host_processor = false;
  return c;
}

void install_devices(runtime_state& s, const std::vector<device_config>& configs) {
  s.devices.clear();
  bool query_fault = false;
  for (std::size_t i = 0; i < configs.size(); ++i) {
    auto d = std::make_shared<device_impl>();
    d->config = configs[i];
    d->index = i;
    // Once any device has a query fault the flag stays true; the atomic is written once, after the
    // loop.
    query_fault = query_fault || d->config.query_fault.kind != fault_kind::none;
    s.devices.push_back(std::move(d));
  }
  s.any_query_fault = query_fault;
}

void clear_faults(runtime_state& s) {
  s.get_devices_fault = {};
  s.get_devices_fault_left = 0;
  s.kernel_faults_left = 0;
  s.kernel_faults_after = 0;
  s.kernel_fault_kind = hostsycl::control::kernel_fault_kind::none;
  s.kernel_fault = {};
  s.device_alloc_countdown = 0;
  s.host_alloc_countdown = 0;
}

std::exception_ptr make_fault_exception(const fault& f) {
  switch (f.kind) {
    case fault_kind::sycl_error:
      return std::make_exception_ptr(exception(make_error_code(f.code), f.text));
    case fault_kind::std_error:
      return std::make_exception_ptr(std::runtime_error(f.text));
    case fault_kind::other:
      return std::make_exception_ptr(other_error{f.text});
    case fault_kind::none:
      break;
  }
  // fault_kind::none gives a null pointer.
  return nullptr;
}

void throw_fault(const fault& f) {
  if (auto e = make_fault_exception(f)) std::rethrow_exception(e);
  // A fault that yields no exception still throws a runtime error with its text, keeping the
  // [[noreturn]] promise.
  throw exception(make_error_code(errc::runtime), f.text);
}

namespace {

runtime_state* make_state() {
  auto* s = new runtime_state;  // lives until the process ends; never destroyed
  std::vector<device_config> configs{default_host_config()};
  if (const char* text = std::getenv("HOSTSYCL_DEVICES"); text && *text) {
    try {
      configs = parse_devices_text(text, *s);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "hostsycl: HOSTSYCL_DEVICES ignored: %s\n", e.what());
      // parse_devices_text may have applied global fault entries to s before it threw, so they are
      // dropped with the rejected text.
      clear_faults(*s);
      configs = {default_host_config()};
    }
  }
  s->startup_devices = configs;
  install_devices(*s, configs);
  return s;
}

// The configuration is read when the runtime library loads.
[[maybe_unused]] const bool loaded_at_start = (state(), true);

}  // namespace

runtime_state& state() {
  // Concurrent first callers wait for one make_state, so the state is built exactly once.
  static runtime_state* s = make_state();
  return *s;
}

HOSTSYCL_NAMESPACE_END  // sycl::detail
