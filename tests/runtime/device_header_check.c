/* The public header compiles as C, and C sees the record layout the library writes. */
#include <orvo.h>

#include <stddef.h>

/* The C compiler checks these sizes and offsets against the layout the library writes. Fields sit
   8 bytes apart from offset 8 to 40. The two one-byte flags follow at 48 and 49, and padding fills
   the record to 56. */
_Static_assert(sizeof(HostCallbacks) == 64, "HostCallbacks is 64 bytes");
_Static_assert(sizeof(DeviceInfo) == 56, "DeviceInfo is 56 bytes");
_Static_assert(offsetof(DeviceInfo, type) == 8, "type at 8");
_Static_assert(offsetof(DeviceInfo, backend) == 16, "backend at 16");
_Static_assert(offsetof(DeviceInfo, vendor) == 24, "vendor at 24");
_Static_assert(offsetof(DeviceInfo, name) == 32, "name at 32");
_Static_assert(offsetof(DeviceInfo, vendor_id) == 40, "vendor_id at 40");
_Static_assert(offsetof(DeviceInfo, reserved_flag) == 48, "reserved_flag at 48");
_Static_assert(offsetof(DeviceInfo, driver_outdated) == 49, "driver_outdated at 49");

/* Every device export, with its C signature. */
void (*const check_get_devices)(DeviceInfo**, uint32_t*) = GetDevices;
/* Like the line above it, each initializer converts an export to a pointer of exactly the C
   signature written here. If a parameter or return type in the header changes, this file stops
   compiling. */
void (*const check_free_devices)(DeviceInfo*) = FreeDevices;
QueueHandle (*const check_create_queue)(const char*, const HostCallbacks*) = CreateSyclQueue;
void (*const check_destroy_queue)(QueueHandle) = DestroySyclQueue;
DeviceInfo* (*const check_get_device_info)(QueueHandle) = GetDeviceInfo;
void (*const check_free_device_info)(DeviceInfo*) = FreeDeviceInfo;
