/* Device listing and queue creation. */
#ifndef ORVO_DEVICES_H
#define ORVO_DEVICES_H

#include "common.h"

/* Kind of a listed device. */
typedef enum DeviceType {
    DEVICE_TYPE_UNCLASSIFIED = 0,   /* Orvo.oneAPI only: neither a processor, a GPU nor an accelerator */
    DEVICE_TYPE_NATIVE_CPU = 1,     /* the host processor through the runtime's OpenMP (Orvo.oneAPI:
                                     * native CPU) backend */
    DEVICE_TYPE_CPU = 2,            /* any other processor device */
    DEVICE_TYPE_INTEGRATED_GPU = 3,
    DEVICE_TYPE_DISCRETE_GPU = 4,   /* a GPU without host-unified memory (Orvo.AdaptiveCpp: whose
                                     * name also lacks "Graphics") */
    DEVICE_TYPE_OTHER = 5
} DeviceType;

/* Description of one device, 56 bytes. The texts are owned by the record and released
 * only through FreeDevices or FreeDeviceInfo. */
typedef struct DeviceInfo {
    char* reserved;          /* always an empty text */
    uint32_t type;           /* DeviceType */
    char* backend;           /* "CUDA", "HIP", "Level Zero", "OpenCL", "Native" or "Unknown" */
    char* vendor;
    char* name;
    char* vendor_id;         /* decimal text */
    uint8_t reserved_flag;   /* always 0 */
    uint8_t driver_outdated; /* 1 when the driver is older than the library accepts */
} DeviceInfo;

/* Lists the usable devices (each passed a memory, USM, architecture and kernel check, or is
 * listed untested with driver_outdated = 1). *out receives the first record of a new block that
 * only FreeDevices releases (the block's 64-bit record count stands in the 8 bytes before it);
 * *count the number of records. With no usable device, or when the runtime cannot list its
 * devices, *count is 0 and *out still points to a valid empty block. Null arguments: nothing
 * happens.
 * Orvo.oneAPI: the scan (first message "Device scan started (oneAPI)") lists every backend, HIP
 * included; a device must be available, have 1 GiB, run kernels (Level Zero, or the exec_kernel
 * capability) and offer device USM allocations; no architecture check. driver_outdated marks a
 * Level Zero driver older than 1.3 and an Intel graphics driver on OpenCL (other than a discrete
 * GPU's) older than build 101.4313; a device whose driver version cannot be read is left out. */
ORVO_API void GetDevices(DeviceInfo** out, uint32_t* count) ORVO_NOEXCEPT;
ORVO_API void FreeDevices(DeviceInfo* records) ORVO_NOEXCEPT;

/* Makes an in-order queue on the first device matching spec: exactly "cpu" (the runtime's
 * processor device), or "type/backend/vendor/name/vendor_id" built from a listed record, where
 * type is "Cpu" (DEVICE_TYPE_NATIVE_CPU), "GpuIntegrated", "GpuDiscrete" or "Accelerator"
 * (DEVICE_TYPE_CPU has no natural name: the library reads the type by a hash of the text, and
 * "OtherCpudkgnukfa" is a text with that code's hash). Fields after the fifth are ignored; fewer
 * than five name no device. Null when no device matches, when the first matching device has an
 * outdated driver, for the "HIP" backend (Orvo.AdaptiveCpp only), and on any failure; nothing is
 * reported. A device whose driver version cannot be read is passed over. In Orvo.oneAPI a type
 * name outside the five names (an empty one too) names DEVICE_TYPE_UNCLASSIFIED. The callbacks
 * record is copied (a null record or slot does nothing); it receives the device layer's messages
 * (device scan, device queries, asynchronous errors of every queue) until the next
 * CreateSyclQueue. From the first call on, the standard error stream (std::cerr) is discarded. */
ORVO_API QueueHandle CreateSyclQueue(const char* spec, const HostCallbacks* callbacks) ORVO_NOEXCEPT;
ORVO_API void DestroySyclQueue(QueueHandle queue) ORVO_NOEXCEPT;

/* Describes the device of a queue; release with FreeDeviceInfo. Null on failure. */
ORVO_API DeviceInfo* GetDeviceInfo(QueueHandle queue) ORVO_NOEXCEPT;
ORVO_API void FreeDeviceInfo(DeviceInfo* record) ORVO_NOEXCEPT;

#endif
