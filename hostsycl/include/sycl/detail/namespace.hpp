#pragma once
// The runtime's namespaces. The runtime is built in two flavours from the same sources: the plain
// one (libhostsycl.so.1) and the oneAPI one (libhostsycl_oneapi.so.1, HOSTSYCL_ONEAPI=1). The
// oneAPI flavour puts every C++ name of the runtime into the inline namespace `hostsycl_oneapi`
// inside `sycl` and `hostsycl`, so that code keeps writing sycl::queue and hostsycl::control while
// the two runtimes, and the deliverables built on them, share a process without a symbol in common.
//
//   HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)   opens sycl::detail (in the flavour's inline namespace)
//   HOSTSYCL_NAMESPACE_END                   closes it again
#if defined(HOSTSYCL_ONEAPI) && HOSTSYCL_ONEAPI
#define HOSTSYCL_NAMESPACE_BEGIN(outer, ...) \
  namespace outer::inline hostsycl_oneapi __VA_OPT__(::__VA_ARGS__) {
#else
#define HOSTSYCL_NAMESPACE_BEGIN(outer, ...) namespace outer __VA_OPT__(::__VA_ARGS__) {
#endif
#define HOSTSYCL_NAMESPACE_END }
