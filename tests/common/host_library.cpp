/*
 * Records every host callback as a line of text in one process-wide list, in call order, and loads
 * the library once per process. Cancel answers come from a countdown that cancel_at_call sets.
 * Tests clear the record before a call and read it after.
 */
#include "host_library.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace test_host {
namespace {

std::vector<std::string> events;
int cancel_countdown = 0;

void on_progress(double percent) { events.push_back(progress_event(percent)); }
bool on_cancel() {
    events.emplace_back("cancel?");
    // Only a countdown above zero answers true. With 3, the first two polls count down to 2 and 1
    // and answer false, and the third reaches 0 and answers true. Every later poll sees 0 and
    // answers false.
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

}  // namespace

const OrvoLibrary& library() {
    // A function-local static, so the library loads on the first call and every later call returns
    // the same object.
    static const OrvoLibrary loaded(ORVO_LIBRARY_PATH);
    return loaded;
}

void* export_address(const char* name) { return library().address(name); }

std::vector<std::string>& recorded() { return events; }

std::string progress_event(double percent) {
    char text[64];
    // With %g, 50.0 prints as "progress 50" and 12.5 as "progress 12.5".
    std::snprintf(text, sizeof text, "progress %g", percent);
    return text;
}

void cancel_at_call(int n) { cancel_countdown = n; }

HostCallbacks recording_callbacks() {
    // Aggregate initialisation is positional, so each function must stay in the slot of the
    // HostCallbacks field it stands for.
    return HostCallbacks{&on_progress, &on_cancel,   &on_info,     &on_reserved3,
                         &on_error,    &on_reserved, &on_released, &on_reserved7};
}

std::vector<float> read_floats(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::streamsize bytes = in.tellg();
    // Integer division drops trailing bytes that do not fill a float, so a 10-byte file gives 2
    // values.
    std::vector<float> values(static_cast<std::size_t>(bytes) / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
    return values;
}

}  // namespace test_host
