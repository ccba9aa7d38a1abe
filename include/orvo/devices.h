/* Device listing and queue creation. */
#ifndef ORVO_DEVICES_H
#define ORVO_DEVICES_H

#include "common.h"

/* Kind of a listed device. */
typedef enum DeviceType {
    DEVICE_TYPE_NATIVE_CPU = 1,     /* the host processor through the runtime's OpenMP backend */
    DEVICE_TYPE_CPU = 2,            /* any other processor device */
    DEVICE_TYPE_INTEGRATED_GPU = 3,
    DEVICE_TYPE_DISCRETE_GPU = 4,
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

/* Lists the usable devices. *out receives the first record of a block that only
 * FreeDevices releases; *count the number of records. */
ORVO_API void GetDevices(DeviceInfo** out, uint32_t* count);
ORVO_API void FreeDevices(DeviceInfo* records);

/* Makes a queue on the first device matching spec: "cpu", or
 * "type/backend/vendor/name/vendor_id" built from a listed record. Null when none matches. */
ORVO_API QueueHandle CreateSyclQueue(const char* spec, const HostCallbacks* callbacks);
ORVO_API void DestroySyclQueue(QueueHandle queue);

/* Describes the device of a queue; release with FreeDeviceInfo. Null on failure. */
ORVO_API DeviceInfo* GetDeviceInfo(QueueHandle queue);
ORVO_API void FreeDeviceInfo(DeviceInfo* record);

#endif
