#include "shaper_library.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace shaper_test {
namespace {

std::vector<std::string> events;

void on_progress(double percent) { events.push_back("progress " + std::to_string(static_cast<int>(percent))); }
bool on_cancel() {
    events.emplace_back("cancel?");
    return false;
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
                   symbol<decltype(&::ThermalShaper_Process)>(handle, "ThermalShaper_Process")};
}

}  // namespace

const Library& library() {
    static const Library loaded = load();
    return loaded;
}

std::vector<std::string>& recorded() { return events; }

HostCallbacks recording_callbacks() {
    return HostCallbacks{&on_progress, &on_cancel,   &on_info,     &on_reserved3,
                         &on_error,    &on_reserved, &on_released, &on_reserved7};
}

std::vector<float> read_floats(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::streamsize bytes = in.tellg();
    std::vector<float> values(static_cast<std::size_t>(bytes) / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
    return values;
}

}  // namespace shaper_test
