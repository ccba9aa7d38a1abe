// Parser of the HOSTSYCL_DEVICES text (syntax in hostsycl/README.md).
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sycl/detail/namespace.hpp>

#include "runtime_state.hpp"

// Entries are separated by ';' and each has the form head or head:key=value,key=value. Entries are
// applied in order, so a key given twice keeps its last value.
HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)
namespace {

// Always returns at least one part. Empty text gives one empty string, and adjacent separators
// give empty parts: "a;;b" gives "a", "", "b". On the last part pos is npos, so substr takes the
// rest of the text.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t pos = text.find(sep, start);
    parts.push_back(text.substr(start, pos - start));
    if (pos == std::string::npos) break;
    start = pos + 1;
  }
  return parts;
}

// Strips only spaces, tabs and newlines from both ends. A string made only of those characters
// becomes empty.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\n") - b + 1);
}

// Every parse error surfaces as std::invalid_argument carrying this message. Because bad is
// [[noreturn]], the parse functions below may end with it instead of a return.
[[noreturn]] void bad(const std::string& what) { throw std::invalid_argument(what); }

// Reads a decimal count followed by at most one upper-case binary suffix. For example, "4G" gives
// 4 << 30 = 4294967296 and "64K" gives 65536. Lower-case suffixes and any trailing text are
// rejected.
std::uint64_t parse_size(const std::string& v) {
  if (v.empty()) bad("empty number");
  char* end = nullptr;
  const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
  if (end == v.c_str()) bad("not a number: " + v);
  std::string suffix(end);
  unsigned shift = 0;
  if (suffix == "K") shift = 10;
  else if (suffix == "M") shift = 20;
  else if (suffix == "G") shift = 30;
  else if (suffix == "T") shift = 40;
  else if (!suffix.empty()) bad("bad size suffix: " + v);
  // Rejects n when shifting it would push bits off the top. With "T" (shift 40), the largest
  // accepted n is 2^24 - 1.
  if (shift && n > (~0ull >> shift)) bad("size too large: " + v);
  return static_cast<std::uint64_t>(n) << shift;
}

// Only these six spellings are accepted, and matching is case-sensitive.
bool parse_bool(const std::string& v) {
  if (v == "1" || v == "true" || v == "yes") return true;
  if (v == "0" || v == "false" || v == "no") return false;
  bad("not a flag: " + v);
}

info::device_type parse_type(const std::string& v) {
  if (v == "cpu") return info::device_type::cpu;
  if (v == "gpu") return info::device_type::gpu;
  if (v == "accelerator") return info::device_type::accelerator;
  if (v == "custom") return info::device_type::custom;
  bad("unknown device type: " + v);
}

backend parse_backend(const std::string& v) {
  if (v == "opencl") return backend::opencl;
  if (v == "level_zero") return backend::ext_oneapi_level_zero;
  if (v == "cuda") return backend::ext_oneapi_cuda;
  if (v == "hip") return backend::ext_oneapi_hip;
  if (v == "omp") return backend::omp;
  if (v == "native_cpu") return backend::ext_oneapi_native_cpu;
  if (v == "other") return backend::ext_other;
  bad("unknown backend: " + v);
}

// Looked up by a linear scan of this fixed table. The name must match exactly.
aspect parse_aspect(const std::string& v) {
  static const std::pair<const char*, aspect> names[] = {
      {"fp16", aspect::fp16},
      {"fp64", aspect::fp64},
      {"atomic64", aspect::atomic64},
      {"usm_device_allocations", aspect::usm_device_allocations},
      {"usm_host_allocations", aspect::usm_host_allocations},
      {"usm_shared_allocations", aspect::usm_shared_allocations},
      {"usm_atomic_host_allocations", aspect::usm_atomic_host_allocations},
      {"usm_atomic_shared_allocations", aspect::usm_atomic_shared_allocations},
      {"usm_system_allocations", aspect::usm_system_allocations},
      {"queue_profiling", aspect::queue_profiling},
      {"image", aspect::image},
  };
  for (const auto& [name, a] : names)
    if (v == name) return a;
  bad("unknown aspect: " + v);
}

info::execution_capability parse_capability(const std::string& v) {
  if (v == "kernel") return info::execution_capability::exec_kernel;
  if (v == "native_kernel") return info::execution_capability::exec_native_kernel;
  bad("unknown execution capability: " + v);
}

fault_kind parse_fault_kind(const std::string& v) {
  if (v == "sycl") return fault_kind::sycl_error;
  if (v == "std") return fault_kind::std_error;
  if (v == "other") return fault_kind::other;
  if (v == "none") return fault_kind::none;
  bad("unknown fault kind: " + v);
}

// Each key overwrites one field of c. Values arrive untrimmed, so "type= cpu" throws while "name=
// X" stores " X".
void apply_device_key(device_config& c, const std::string& key, const std::string& v) {
  if (key == "type") c.type = parse_type(v);
  else if (key == "backend") c.backend = parse_backend(v);
  else if (key == "name") c.name = v;
  else if (key == "vendor") c.vendor = v;
  else if (key == "vendor_id") c.vendor_id = static_cast<std::uint32_t>(parse_size(v));
  else if (key == "driver") c.driver_version = v;
  else if (key == "arch") c.architecture = v;
  else if (key == "mem") c.global_mem_size = parse_size(v);
  else if (key == "aspects") {
    // A list key replaces the whole list rather than appending to it. An empty value leaves an
    // empty list, and "fp16+fp64" gives two aspects.
    c.aspects.clear();
    if (!v.empty())
      for (const auto& a : split(v, '+')) c.aspects.push_back(parse_aspect(a));
  } else if (key == "hum") c.host_unified_memory = parse_bool(v);
  else if (key == "subgroups") {
    // There is no empty check here, unlike aspects and exec. An empty value reaches parse_size("")
    // and throws.
    c.sub_group_sizes.clear();
    for (const auto& s : split(v, '+')) c.sub_group_sizes.push_back(parse_size(s));
  } else if (key == "max_wg") c.max_work_group_size = parse_size(v);
  else if (key == "local_mem") c.local_mem_size = parse_size(v);
  else if (key == "units") c.max_compute_units = static_cast<std::uint32_t>(parse_size(v));
  else if (key == "available") c.available = parse_bool(v);
  else if (key == "exec") {
    c.execution_capabilities.clear();
    if (!v.empty())
      for (const auto& e : split(v, '+')) c.execution_capabilities.push_back(parse_capability(e));
  } else if (key == "query_fault") c.query_fault.kind = parse_fault_kind(v);
  else if (key == "query_fault_text") c.query_fault.text = v;
  else if (key == "query_fault_query") c.query_fault_query = v;
  else bad("unknown device key: " + key);
}

// Fault keys change the shared runtime_state directly. A later entry therefore overrides an
// earlier one.
void apply_fault_key(runtime_state& s, const std::string& key, const std::string& v) {
  using hostsycl::control::kernel_fault_kind;
  // "kernels=N" arms N kernel faults. If no action or error kind has been chosen yet, it defaults
  // them to throw and sycl_error, so "fault:kernels=2" alone makes two launches throw. Keys given
  // after it still override those defaults.
  if (key == "kernels") {
    s.kernel_faults_left = parse_size(v);
    if (s.kernel_fault_kind == kernel_fault_kind::none) s.kernel_fault_kind = kernel_fault_kind::throw_error;
    if (s.kernel_fault.kind == fault_kind::none) s.kernel_fault.kind = fault_kind::sycl_error;
  } else if (key == "kernel_action") {
    if (v == "throw") s.kernel_fault_kind = kernel_fault_kind::throw_error;
    else if (v == "skip") s.kernel_fault_kind = kernel_fault_kind::skip;
    else bad("unknown kernel action: " + v);
  } else if (key == "kernel_error") s.kernel_fault.kind = parse_fault_kind(v);
  else if (key == "kernel_text") s.kernel_fault.text = v;
  else if (key == "kernel_after") s.kernel_faults_after = parse_size(v);
  else if (key == "kernel_code") s.kernel_fault.code = static_cast<errc>(parse_size(v));
  else if (key == "get_devices") {
    // The left count is set to SIZE_MAX, so device enumeration faults on effectively every call
    // rather than a counted number of times.
    s.get_devices_fault.kind = parse_fault_kind(v);
    s.get_devices_fault_left = SIZE_MAX;
  } else if (key == "get_devices_text") s.get_devices_fault.text = v;
  else if (key == "device_alloc") s.device_alloc_countdown = parse_size(v);
  else if (key == "host_alloc") s.host_alloc_countdown = parse_size(v);
  else bad("unknown fault key: " + key);
}

}  // namespace

// Returns one device_config per device entry, in text order. Fault entries produce no config and
// only mutate s. If a later entry throws, changes already made to s by earlier fault entries stay
// in place.
std::vector<device_config> parse_devices_text(const std::string& text, runtime_state& s) {
  std::vector<device_config> configs;
  for (const std::string& raw : split(text, ';')) {
    const std::string entry = trim(raw);
    if (entry.empty()) continue;
    const std::size_t colon = entry.find(':');
    const std::string head = trim(entry.substr(0, colon));
    // Without a colon there are no keys, so "host" alone yields default_host_config() unchanged.
    const std::string rest = colon == std::string::npos ? std::string() : entry.substr(colon + 1);
    std::vector<std::pair<std::string, std::string>> keys;
    // A rest made only of whitespace yields no keys. A trailing comma, however, yields an empty
    // pair without '=' and throws.
    if (!trim(rest).empty()) {
      for (const std::string& kv : split(rest, ',')) {
        const std::size_t eq = kv.find('=');
        if (eq == std::string::npos) bad("expected key=value: " + kv);
        // Only the key is trimmed. The value is kept verbatim and handed to the key's parser as
        // is.
        keys.emplace_back(trim(kv.substr(0, eq)), kv.substr(eq + 1));
      }
    }
    if (head == "fault") {
      for (const auto& [k, v] : keys) apply_fault_key(s, k, v);
      continue;
    }
    device_config c;
    // host and cuda start from preset configs. device starts from a default-constructed config
    // with host_processor cleared.
    if (head == "host") c = default_host_config();
    else if (head == "cuda") c = default_cuda_config();
    else if (head == "device") c.host_processor = false;
    else bad("unknown entry: " + head);
    for (const auto& [k, v] : keys) apply_device_key(c, k, v);
    configs.push_back(std::move(c));
  }
  return configs;
}

HOSTSYCL_NAMESPACE_END  // sycl::detail
