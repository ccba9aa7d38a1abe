// The deliverable, loaded at run time with dlopen, and its exports.
#pragma once

#include <orvo.h>

#include <stdexcept>
#include <string>

class OrvoLibrary {
public:
    // Throws std::runtime_error with dlerror's text when the library or an export is missing.
    explicit OrvoLibrary(const std::string& path);
    ~OrvoLibrary();
    OrvoLibrary(const OrvoLibrary&) = delete;
    OrvoLibrary& operator=(const OrvoLibrary&) = delete;

    // Any export by name, e.g. symbol<decltype(&ThermalSimulation)>("ThermalSimulation").
    template <class Function>
    Function symbol(const char* name) const {
        return reinterpret_cast<Function>(address(name));
    }
    // The address of an export; throws std::runtime_error when it is missing.
    void* address(const char* name) const;

    decltype(&GetDevices) get_devices;
    decltype(&FreeDevices) free_devices;
    decltype(&CreateSyclQueue) create_queue;
    decltype(&DestroySyclQueue) destroy_queue;
    decltype(&GetDeviceInfo) get_device_info;
    decltype(&FreeDeviceInfo) free_device_info;

private:
    void* handle_;
};
