// Which sanitizer instruments the translation unit, under GCC (__SANITIZE_*__) and clang
// (__has_feature) alike: HOSTSYCL_ASAN for AddressSanitizer, HOSTSYCL_TSAN for ThreadSanitizer.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define HOSTSYCL_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define HOSTSYCL_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(HOSTSYCL_ASAN)
#define HOSTSYCL_ASAN 1
#endif
#if __has_feature(thread_sanitizer) && !defined(HOSTSYCL_TSAN)
#define HOSTSYCL_TSAN 1
#endif
#endif
