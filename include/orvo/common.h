/* Types shared by every export: callbacks, status codes, queue handle. */
#ifndef ORVO_COMMON_H
#define ORVO_COMMON_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
#define ORVO_EXTERN_C extern "C"
#else
#define ORVO_EXTERN_C
#endif

/* Version of this interface. */
#define ORVO_VERSION_MAJOR 0
#define ORVO_VERSION_MINOR 1
#define ORVO_VERSION_PATCH 0

/* ORVO_BUILDING_LIBRARY is defined only while the library itself is compiled: there the
 * declarations export, for a host they are plain (or, on Windows, imported) declarations. */
#if defined(_WIN32)
#if defined(ORVO_BUILDING_LIBRARY)
#define ORVO_API ORVO_EXTERN_C __declspec(dllexport)
#else
#define ORVO_API ORVO_EXTERN_C __declspec(dllimport)
#endif
#elif defined(ORVO_BUILDING_LIBRARY)
#define ORVO_API ORVO_EXTERN_C __attribute__((visibility("default")))
#else
#define ORVO_API ORVO_EXTERN_C
#endif

/* No export lets an exception out: to C++ callers they are noexcept. */
#ifdef __cplusplus
#define ORVO_NOEXCEPT noexcept
#else
#define ORVO_NOEXCEPT
#endif

/* Compile-time checks of the records' layouts, in C11 and C++ alike. */
#ifdef __cplusplus
#define ORVO_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define ORVO_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

/* Host functions through which the library reports progress, asks whether to stop,
 * sends messages and announces memory. 64 bytes; copied before use. A cancellable operation
 * asks cancel_requested after each progress report and, between reports, on its own whenever
 * 250 ms have passed since it last asked, so that a host is heard within about a second. */
typedef struct HostCallbacks {
    void (*progress)(double percent);
    bool (*cancel_requested)(void);
    void (*info)(const char* text);
    void (*reserved3)(void);
    void (*error)(const char* text);
    void (*memory_reserved)(size_t bytes);
    void (*memory_released)(size_t bytes);
    int (*reserved7)(void);
} HostCallbacks;

/* Status returned by the operation exports. */
typedef int32_t ExportStatus;
enum {
    ORVO_STATUS_OK = 0,
    ORVO_STATUS_CANCELLED = 1,
    ORVO_STATUS_INSUFFICIENT_MEMORY = 2,
    ORVO_STATUS_FAILURE = 3
};

/* Opaque handle of a compute queue made by CreateSyclQueue. */
typedef void* QueueHandle;

#endif
