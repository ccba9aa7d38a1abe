#include "thermal_library.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <stdexcept>

namespace thermal_test {
namespace {

std::vector<std::string> events;
int cancel_countdown = 0;

void on_progress(double percent) {
    char text[64];
    std::snprintf(text, sizeof text, "progress %g", percent);
    events.emplace_back(text);
}
bool on_cancel() {
    events.emplace_back("cancel?");
    return cancel_countdown > 0 && --cancel_countdown == 0;
}
void on_info(const char* text) { events.push_back(std::string("info ") + text); }
void on_reserved3() { events.emplace_back("reserved3"); }
void on_error(const char* text) { events.push_back(std::string("error ") + text); }
void on_reserved(size_t bytes) { events.push_back("reserved " + std::to_string(bytes)); }
void on_released(size_t bytes) { events.push_back("released " + std::to_string(bytes)); }
int on_reserved7() {
    events.emplace_back("reserved7");
    return 0;
}

template <class Fn>
Fn symbol(void* handle, const char* name) {
    void* address = dlsym(handle, name);
    if (address == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<Fn>(address);
}

Library load() {
    void* handle = dlopen(ORVO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
    return Library{symbol<decltype(&::CreateSyclQueue)>(handle, "CreateSyclQueue"),
                   symbol<decltype(&::DestroySyclQueue)>(handle, "DestroySyclQueue"),
                   symbol<decltype(&::ThermalSimulation)>(handle, "ThermalSimulation")};
}

}  // namespace

const Library& library() {
    static const Library loaded = load();
    return loaded;
}

std::vector<std::string>& recorded() { return events; }

void cancel_at_call(int n) { cancel_countdown = n; }

HostCallbacks recording_callbacks() {
    return HostCallbacks{&on_progress, &on_cancel,   &on_info,     &on_reserved3,
                         &on_error,    &on_reserved, &on_released, &on_reserved7};
}

}  // namespace thermal_test
