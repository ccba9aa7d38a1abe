/*
 * Implements ExampleContext's image writers and the table of operations the host runs. Every
 * write_image and write_colour_image overload funnels into write_to_out, which builds
 * out/<name>.png, does nothing when no output folder was set, and prints each file written. The
 * overloads without a size pass the terrain's width and height on. example_operations hands back
 * one static table, in the order listed, on every call.
 */
#include "operations.hpp"

#include "png_writer.hpp"

#include <cstdio>

namespace {

// Writes out/<name>.png through `write` when an output folder was given, and says so.
template <class Write>
void write_to_out(const std::string& out, const std::string& name, Write&& write) {
    // An empty folder turns images off, so the writer callback is never invoked and nothing is
    // printed.
    if (out.empty()) return;
    const std::string path = out + "/" + name + ".png";
    write(path);
    std::printf("wrote %s\n", path.c_str());
}

}  // namespace

void ExampleContext::write_image(const std::string& name, const float* cells) const {
    write_image(name, cells, terrain.width, terrain.height);
}

void ExampleContext::write_image(const std::string& name, const float* cells, int width, int height) const {
    // The lambda captures by reference, but it runs inside write_to_out before this call returns,
    // so cells is still valid. A std::runtime_error from the PNG writer is not caught here and
    // reaches the caller.
    write_to_out(out, name, [&](const std::string& path) { write_grey_png(path, cells, width, height); });
}

void ExampleContext::write_colour_image(const std::string& name, const float* red, const float* green,
                                        const float* blue) const {
    write_colour_image(name, red, green, blue, terrain.width, terrain.height);
}

void ExampleContext::write_colour_image(const std::string& name, const float* red, const float* green,
                                        const float* blue, int width, int height) const {
    write_to_out(out, name, [&](const std::string& path) { write_rgb_png(path, red, green, blue, width, height); });
}

const std::vector<ExampleOperation>& example_operations() {
    // This is a function-local static, so it is built on the first call and kept for the program's
    // life. The returned reference therefore stays valid.
    static const std::vector<ExampleOperation> operations = {
        {"terrain image", &run_terrain_image},
        {"thermal shaper", &run_thermal_shaper},
        {"flow", &run_flow},
        {"thermal weathering", &run_thermal},
        {"shading", &run_shade},
        {"dunes", &run_dunes},
        {"particle erosion", &run_erosion},
        {"sun-light integral", &run_sun_light},
        {"colour transport", &run_color_transport},
        {"mesh rasterization", &run_mesh},
        {"point cloud", &run_point_cloud},
        {"mesh bake and displacement", &run_mesh_bake},
        {"filters and generators", &run_filters},
    };
    return operations;
}
