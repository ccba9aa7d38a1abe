#include "orvo_library.hpp"

#include <dlfcn.h>

OrvoLibrary::OrvoLibrary(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
    get_devices = symbol<decltype(&GetDevices)>("GetDevices");
    free_devices = symbol<decltype(&FreeDevices)>("FreeDevices");
    create_queue = symbol<decltype(&CreateSyclQueue)>("CreateSyclQueue");
    destroy_queue = symbol<decltype(&DestroySyclQueue)>("DestroySyclQueue");
    get_device_info = symbol<decltype(&GetDeviceInfo)>("GetDeviceInfo");
    free_device_info = symbol<decltype(&FreeDeviceInfo)>("FreeDeviceInfo");
}

// The library stays loaded until the process ends, as in a host that keeps it for its lifetime:
// the library points the standard error stream at a stream of its own.
OrvoLibrary::~OrvoLibrary() = default;

void* OrvoLibrary::address(const char* name) const {
    void* address = dlsym(handle_, name);
    if (address == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    return address;
}
