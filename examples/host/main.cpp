// Example host of the Orvo library: loads the deliverable, lists its devices, makes a queue on
// the chosen one and runs each example operation on a terrain.
#include "console_callbacks.hpp"
#include "device_list.hpp"
#include "operations.hpp"
#include "options.hpp"
#include "orvo_library.hpp"
#include "terrain.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>

namespace {

// Codes 0 to 5 pick a label from the table, and code 0 also reads "?"; any code above 5 gives "?"
// without reading past the array.
const char* type_code_text(std::uint32_t type) {
    static const char* const names[] = {"?", "native CPU", "CPU", "integrated GPU", "discrete GPU", "other"};
    return type <= 5 ? names[type] : "?";
}

// The record comes from the library and is handed back to free_device_info after printing; on null
// only the failure is printed and nothing is freed.
void print_device_info(const OrvoLibrary& library, QueueHandle queue) {
    DeviceInfo* info = library.get_device_info(queue);
    if (info == nullptr) {
        std::printf("GetDeviceInfo failed\n");
        return;
    }
    std::printf("queue device: %s (%s, %s, vendor id %s, %s%s)\n", info->name, info->vendor, info->backend,
                info->vendor_id, type_code_text(info->type), info->driver_outdated ? ", driver outdated" : "");
    library.free_device_info(info);
}

// Steps run in order: load the library, list the devices, pick a spec, create the queue, run every
// operation, destroy the queue. The result is 0 only when no operation failed and nothing was
// thrown inside the try.
int run(const Options& options) {
    OrvoLibrary library(options.library);
    std::printf("loaded %s\n", options.library.c_str());

    const HostCallbacks callbacks = console_callbacks();
    const std::vector<ListedDevice> devices = list_devices(library);
    print_device_table(devices);

    // An empty result means no listed device matched --device, so the run ends with 1 before any
    // queue exists.
    const std::optional<std::string> spec = choose_device_spec(devices, options.device);
    if (!spec) {
        std::printf("no device for --device '%s'\n", options.device.c_str());
        return 1;
    }
    std::printf("device spec: %s\n", spec->c_str());
    // The callbacks are passed by address; they are a local of run, so they last until after
    // destroy_queue.
    QueueHandle queue = library.create_queue(spec->c_str(), &callbacks);
    if (queue == nullptr) {
        std::printf("CreateSyclQueue gave no queue for %s\n", spec->c_str());
        return 1;
    }
    print_device_info(library, queue);

    // Each failed operation adds one, and an exception adds one more. An exception also skips the
    // operations after it.
    int failures = 0;
    try {
        const Terrain terrain = load_terrain(options.terrain, options.width, options.height);
        std::printf("terrain: %s (%d x %d)\n", options.terrain.c_str(), terrain.width, terrain.height);
        // The output directory is created only when one was given.
        if (!options.out.empty()) std::filesystem::create_directories(options.out);
        const ExampleContext context{library, queue, callbacks, terrain, options.out};
        for (const ExampleOperation& operation : example_operations()) {
            std::printf("== %s\n", operation.name);
            const bool ok = operation.run(context);
            // The progress line is closed before any status line, so "failed" starts on a line of
            // its own.
            end_progress_line();
            if (!ok) {
                std::printf("%s failed\n", operation.name);
                ++failures;
            }
        }
    } catch (const std::exception& e) {
        end_progress_line();
        std::printf("error: %s\n", e.what());
        ++failures;
    }

    // Reached whether operations failed or a std::exception stopped them, so the queue is
    // destroyed on both paths.
    library.destroy_queue(queue);
    std::printf("queue destroyed\n");
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse_options(argc, argv);
    // A bad command line exits with 2, kept apart from 1 for a failed run.
    if (!options) return 2;
    try {
        return run(*options);
    } catch (const std::exception& e) {
        // The library points the standard error stream at the null device once a queue exists;
        // the console output goes to standard output.
        std::printf("error: %s\n", e.what());
        // Exceptions thrown outside run's own try end here, for example while loading the library
        // or listing devices.
        return 1;
    }
}
