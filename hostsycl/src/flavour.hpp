#pragma once
// What the runtime's oneAPI flavour (HOSTSYCL_ONEAPI=1, libhostsycl_oneapi.so.1) does differently
// from the plain one, named in one place. Besides these, only its namespace (detail/namespace.hpp)
// and the device query info::device::execution_capabilities (info/device.hpp, answered from the
// device description's `exec` key) differ.
#include <sycl/backend.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail::flavour)

#if HOSTSYCL_ONEAPI
inline constexpr bool oneapi = true;
#else
inline constexpr bool oneapi = false;
#endif

// The backend of the host processor device: its own native CPU backend in the oneAPI flavour,
// OpenMP in the plain one. Its description is otherwise the same in both.
inline constexpr backend host_backend = oneapi ? backend::ext_oneapi_native_cpu : backend::omp;

// Context equality: the plain flavour compares the device lists (same devices in the same order),
// the oneAPI flavour compares identity (a context equals only itself and its copies).
inline constexpr bool contexts_equal_by_devices = !oneapi;

// Whether the destruction of a queue's last handle raises its pending asynchronous errors. In the
// oneAPI flavour no destruction of a queue handle raises anything; what is pending is dropped.
inline constexpr bool queue_destruction_raises = !oneapi;

HOSTSYCL_NAMESPACE_END  // sycl::detail::flavour
