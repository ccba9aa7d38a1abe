/*
 * Declares the USM free and pointer-query entry points, and defines each allocating call as an
 * inline wrapper that funnels into detail::usm_allocate with an alignment, a byte count, an
 * optional device, the context and the allocation kind. Queue overloads take the device and
 * context from the queue and forward to the device/context overloads. Host allocations pass no
 * device. Typed overloads first check that count elements of T fit in size_t and return nullptr if
 * not, then request count * sizeof(T) bytes aligned at least to alignof(T). The property lists
 * reach no allocation.
 */
#pragma once
// Unified shared memory. A failed allocation returns nullptr. Device allocations of a device other
// than the host processor count against its global memory and start filled with 0xFF bytes.
#include <cstddef>
#include <limits>

#include <sycl/context.hpp>
#include <sycl/detail/export.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/device.hpp>
#include <sycl/property.hpp>
#include <sycl/queue.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)

namespace usm {
enum class alloc { host, device, shared, unknown };
}

namespace detail {
// The single allocation path for every call below: untyped calls pass alignment 0, typed calls
// pass at least alignof(T), and dev is nullptr for host allocations.
HOSTSYCL_API void* usm_allocate(std::size_t alignment, std::size_t bytes, const device* dev,
                                const context& ctx, usm::alloc kind);
template <typename T>
bool usm_count_fits(std::size_t count) {
  // Compares against max / sizeof(T) instead of multiplying, so the test itself cannot wrap; with
  // a 64-bit size_t and sizeof(T) == 8 the limit is 2^61 - 1, so a count of 2^61 is refused.
  return count <= std::numeric_limits<std::size_t>::max() / sizeof(T);
}
}  // namespace detail

HOSTSYCL_API void free(void* ptr, const context& ctx);
HOSTSYCL_API void free(void* ptr, const queue& q);
HOSTSYCL_API usm::alloc get_pointer_type(const void* ptr, const context& ctx);
HOSTSYCL_API device get_pointer_device(const void* ptr, const context& ctx);

// --- untyped ---------------------------------------------------------------------------------------
inline void* malloc_device(std::size_t bytes, const device& d, const context& c, const property_list& = {}) {
  // Alignment 0 is passed, unlike the typed forms below, which pass alignof(T).
  return detail::usm_allocate(0, bytes, &d, c, usm::alloc::device);
}
inline void* malloc_device(std::size_t bytes, const queue& q, const property_list& p = {}) {
  // The queue supplies both device and context; the property list goes on to the overload above,
  // which does not use it.
  return malloc_device(bytes, q.get_device(), q.get_context(), p);
}
inline void* aligned_alloc_device(std::size_t alignment, std::size_t bytes, const device& d,
                                  const context& c, const property_list& = {}) {
  return detail::usm_allocate(alignment, bytes, &d, c, usm::alloc::device);
}
inline void* aligned_alloc_device(std::size_t alignment, std::size_t bytes, const queue& q,
                                  const property_list& p = {}) {
  return aligned_alloc_device(alignment, bytes, q.get_device(), q.get_context(), p);
}
inline void* malloc_host(std::size_t bytes, const context& c, const property_list& = {}) {
  // Host memory is tied to a context only, so nullptr stands in for the device.
  return detail::usm_allocate(0, bytes, nullptr, c, usm::alloc::host);
}
inline void* malloc_host(std::size_t bytes, const queue& q, const property_list& p = {}) {
  return malloc_host(bytes, q.get_context(), p);
}
inline void* aligned_alloc_host(std::size_t alignment, std::size_t bytes, const context& c,
                                const property_list& = {}) {
  return detail::usm_allocate(alignment, bytes, nullptr, c, usm::alloc::host);
}
inline void* aligned_alloc_host(std::size_t alignment, std::size_t bytes, const queue& q,
                                const property_list& p = {}) {
  return aligned_alloc_host(alignment, bytes, q.get_context(), p);
}
inline void* malloc_shared(std::size_t bytes, const device& d, const context& c, const property_list& = {}) {
  // Shared memory keeps the device, unlike host memory.
  return detail::usm_allocate(0, bytes, &d, c, usm::alloc::shared);
}
inline void* malloc_shared(std::size_t bytes, const queue& q, const property_list& p = {}) {
  return malloc_shared(bytes, q.get_device(), q.get_context(), p);
}
inline void* aligned_alloc_shared(std::size_t alignment, std::size_t bytes, const device& d,
                                  const context& c, const property_list& = {}) {
  return detail::usm_allocate(alignment, bytes, &d, c, usm::alloc::shared);
}
inline void* aligned_alloc_shared(std::size_t alignment, std::size_t bytes, const queue& q,
                                  const property_list& p = {}) {
  return aligned_alloc_shared(alignment, bytes, q.get_device(), q.get_context(), p);
}
inline void* malloc(std::size_t bytes, const device& d, const context& c, usm::alloc kind,
                    const property_list& = {}) {
  // For usm::alloc::host the device argument is dropped and nullptr passed, matching malloc_host;
  // every other kind, unknown included, goes on with &d.
  return detail::usm_allocate(0, bytes, kind == usm::alloc::host ? nullptr : &d, c, kind);
}
inline void* malloc(std::size_t bytes, const queue& q, usm::alloc kind, const property_list& p = {}) {
  return malloc(bytes, q.get_device(), q.get_context(), kind, p);
}

// --- typed (count elements of T, aligned for T) ------------------------------------------------------
template <typename T>
T* malloc_device(std::size_t count, const device& d, const context& c, const property_list& = {}) {
  // Refusing the count before multiplying keeps count * sizeof(T) from wrapping to a small size
  // that could then be allocated.
  if (!detail::usm_count_fits<T>(count)) return nullptr;
  return static_cast<T*>(detail::usm_allocate(alignof(T), count * sizeof(T), &d, c, usm::alloc::device));
}
template <typename T>
T* malloc_device(std::size_t count, const queue& q, const property_list& p = {}) {
  return malloc_device<T>(count, q.get_device(), q.get_context(), p);
}
template <typename T>
T* aligned_alloc_device(std::size_t alignment, std::size_t count, const device& d, const context& c,
                        const property_list& = {}) {
  if (!detail::usm_count_fits<T>(count)) return nullptr;
  // The stronger of the two alignments wins: for double, alignment 4 gives 8, 64 gives 64, and 0
  // gives 8.
  return static_cast<T*>(detail::usm_allocate(alignment > alignof(T) ? alignment : alignof(T),
                                              count * sizeof(T), &d, c, usm::alloc::device));
}
template <typename T>
T* aligned_alloc_device(std::size_t alignment, std::size_t count, const queue& q,
                        const property_list& p = {}) {
  return aligned_alloc_device<T>(alignment, count, q.get_device(), q.get_context(), p);
}
template <typename T>
T* malloc_host(std::size_t count, const context& c, const property_list& = {}) {
  if (!detail::usm_count_fits<T>(count)) return nullptr;
  // Host typed memory gets alignof(T) and no device, like the untyped host call.
  return static_cast<T*>(detail::usm_allocate(alignof(T), count * sizeof(T), nullptr, c, usm::alloc::host));
}
template <typename T>
T* malloc_host(std::size_t count, const queue& q, const property_list& p = {}) {
  return malloc_host<T>(count, q.get_context(), p);
}
template <typename T>
T* malloc_shared(std::size_t count, const device& d, const context& c, const property_list& = {}) {
  if (!detail::usm_count_fits<T>(count)) return nullptr;
  return static_cast<T*>(detail::usm_allocate(alignof(T), count * sizeof(T), &d, c, usm::alloc::shared));
}
template <typename T>
T* malloc_shared(std::size_t count, const queue& q, const property_list& p = {}) {
  return malloc_shared<T>(count, q.get_device(), q.get_context(), p);
}
template <typename T>
T* malloc(std::size_t count, const device& d, const context& c, usm::alloc kind, const property_list& = {}) {
  if (!detail::usm_count_fits<T>(count)) return nullptr;
  // As in the untyped malloc, only usm::alloc::host drops the device.
  return static_cast<T*>(detail::usm_allocate(alignof(T), count * sizeof(T),
                                              kind == usm::alloc::host ? nullptr : &d, c, kind));
}
template <typename T>
T* malloc(std::size_t count, const queue& q, usm::alloc kind, const property_list& p = {}) {
  return malloc<T>(count, q.get_device(), q.get_context(), kind, p);
}

HOSTSYCL_NAMESPACE_END  // sycl
