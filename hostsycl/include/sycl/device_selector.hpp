/*
 * Each selector gives a device a score, and a negative score excludes it; an unavailable device
 * scores -1 in every selector here.
 */
#pragma once
// The standard device selectors: callables that score a device (negative: never choose it).
#include <sycl/detail/namespace.hpp>
#include <sycl/device.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl)
namespace detail {

struct default_selector {
  int operator()(const device& d) const {
    // Availability is checked before type, so even an unavailable GPU gets -1.
    if (!d.detail_impl().config.available) return -1;
    // Fixed preference order: GPU 500, CPU 300, accelerator 100, any other available device 0.
    if (d.is_gpu()) return 500;
    if (d.is_cpu()) return 300;
    if (d.is_accelerator()) return 100;
    return 0;
  }
};
struct cpu_selector {
  int operator()(const device& d) const {
    return d.is_cpu() && d.detail_impl().config.available ? 1000 : -1;
  }
};
struct gpu_selector {
  int operator()(const device& d) const {
    return d.is_gpu() && d.detail_impl().config.available ? 1000 : -1;
  }
};
struct accelerator_selector {
  int operator()(const device& d) const {
    return d.is_accelerator() && d.detail_impl().config.available ? 1000 : -1;
  }
};

}  // namespace detail

inline constexpr detail::default_selector default_selector_v{};
inline constexpr detail::cpu_selector cpu_selector_v{};
inline constexpr detail::gpu_selector gpu_selector_v{};
inline constexpr detail::accelerator_selector accelerator_selector_v{};

// Selects devices that have all the given aspects.
template <typename... Aspects>
auto aspect_selector(Aspects... as) {
  return [=](const device& d) {
    // A fold over every given aspect; with no aspects the fold is true, so every available device
    // scores 1000.
    return ((d.has(as) && ...) && d.detail_impl().config.available) ? 1000 : -1;
  };
}

HOSTSYCL_NAMESPACE_END  // sycl
