// Unified shared memory: allocation bookkeeping, capacity limits of devices with memory of their
// own, injected allocation failures.
#include <sycl/detail/namespace.hpp>
#include <sycl/usm.hpp>

#include <cstring>
#include <map>

#include "memory.hpp"
#include "runtime_state.hpp"

HOSTSYCL_NAMESPACE_BEGIN(sycl)
namespace detail {
namespace {

struct allocation {
  usm::alloc kind;
  std::size_t bytes;
  std::shared_ptr<device_impl> dev;  // device allocations of a device with its own memory
  std::shared_ptr<device_impl> owner;
};

// Ordered by address, so that a pointer into an allocation finds it.
struct allocation_table {
  std::mutex mutex;
  std::map<const char*, allocation> entries;

  // The allocation holding ptr, or end().
  std::map<const char*, allocation>::iterator holding(const void* ptr) {
    const char* p = static_cast<const char*>(ptr);
    auto it = entries.upper_bound(p);
    if (it == entries.begin()) return entries.end();
    --it;
    return static_cast<std::size_t>(p - it->first) < it->second.bytes ? it : entries.end();
  }
};

allocation_table& table() {
  static auto* t = new allocation_table;
  return *t;
}

// Counts down an injected failure; true when this allocation is the one to fail.
bool injected_failure(std::size_t& countdown) {
  runtime_state& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (countdown == 0) return false;
  return --countdown == 0;
}

// Fresh memory of a device with memory of its own reads as NaN floats until written. Large blocks
// are poisoned at both ends only, so that pages nobody touches (a memory probe's allocation) cost
// nothing.
void poison(void* p, std::size_t bytes) {
  constexpr std::size_t whole = std::size_t{16} << 20;
  constexpr std::size_t edge = std::size_t{1} << 20;
  if (bytes <= whole) {
    std::memset(p, 0xFF, bytes);
  } else {
    std::memset(p, 0xFF, edge);
    std::memset(static_cast<char*>(p) + bytes - edge, 0xFF, edge);
  }
}

bool reserve(device_impl& d, std::size_t bytes) {
  std::uint64_t used = d.device_bytes_in_use.load();
  do {
    if (bytes > d.config.global_mem_size || used > d.config.global_mem_size - bytes) return false;
  } while (!d.device_bytes_in_use.compare_exchange_weak(used, used + bytes));
  return true;
}

}  // namespace

bool take_device_allocation_fault() { return injected_failure(state().device_alloc_countdown); }

void* usm_allocate(std::size_t alignment, std::size_t bytes, const device* dev, const context& ctx,
                   usm::alloc kind) {
  if (alignment != 0 && (alignment & (alignment - 1)) != 0) return nullptr;
  const device owner = dev ? *dev : ctx.get_devices().front();
  if (kind == usm::alloc::device && !owner.has(aspect::usm_device_allocations))
    throw exception(make_error_code(errc::feature_not_supported),
                    "device does not support device allocations");
  if (kind == usm::alloc::shared && !owner.has(aspect::usm_shared_allocations))
    throw exception(make_error_code(errc::feature_not_supported),
                    "device does not support shared allocations");
  bool host_capable = false;  // host allocations: some device of the context supports them
  for (const device& d : ctx.get_devices()) host_capable = host_capable || d.has(aspect::usm_host_allocations);
  if (kind == usm::alloc::host && !host_capable)
    throw exception(make_error_code(errc::feature_not_supported),
                    "device does not support host allocations");
  if (bytes == 0) return nullptr;

  runtime_state& s = state();
  if (kind == usm::alloc::host ? injected_failure(s.host_alloc_countdown)
                               : kind == usm::alloc::device && take_device_allocation_fault())
    return nullptr;

  device_impl& impl = owner.detail_impl();
  const bool separate = kind == usm::alloc::device && !impl.config.host_processor;
  if (kind == usm::alloc::device && impl.config.host_processor && bytes > impl.config.global_mem_size)
    return nullptr;
  if (separate && !reserve(impl, bytes)) return nullptr;

  void* p = aligned_host_alloc(alignment, bytes);
  if (!p) {
    if (separate) impl.device_bytes_in_use -= bytes;
    return nullptr;
  }
  if (separate) poison(p, bytes);

  allocation_table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.entries[static_cast<const char*>(p)] = allocation{kind, bytes, separate ? owner.detail_impl_ptr() : nullptr, owner.detail_impl_ptr()};
  return p;
}

}  // namespace detail

void free(void* ptr, const context&) {
  if (!ptr) return;
  detail::allocation a;
  {
    detail::allocation_table& t = detail::table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.entries.find(static_cast<const char*>(ptr));
    if (it == t.entries.end()) return;  // not an allocation of this runtime: ignored
    a = std::move(it->second);
    t.entries.erase(it);
  }
  if (a.dev) a.dev->device_bytes_in_use -= a.bytes;
  detail::aligned_host_free(ptr);
}

void free(void* ptr, const queue& q) { sycl::free(ptr, q.get_context()); }

usm::alloc get_pointer_type(const void* ptr, const context&) {
  detail::allocation_table& t = detail::table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.holding(ptr);
  return it == t.entries.end() ? usm::alloc::unknown : it->second.kind;
}

device get_pointer_device(const void* ptr, const context& ctx) {
  detail::allocation_table& t = detail::table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.holding(ptr);
  if (it == t.entries.end())
    throw exception(make_error_code(errc::invalid), "not a USM allocation of this runtime");
  if (it->second.kind == usm::alloc::host) return ctx.get_devices().front();
  return device(it->second.owner);
}

HOSTSYCL_NAMESPACE_END  // sycl
