#include "operations.hpp"

#include "png_writer.hpp"

#include <cstdio>

void ExampleContext::write_image(const std::string& name, const float* cells) const {
    if (out.empty()) return;
    const std::string path = out + "/" + name + ".png";
    write_grey_png(path, cells, terrain.width, terrain.height);
    std::printf("wrote %s\n", path.c_str());
}

void ExampleContext::write_colour_image(const std::string& name, const float* red, const float* green,
                                        const float* blue) const {
    if (out.empty()) return;
    const std::string path = out + "/" + name + ".png";
    write_rgb_png(path, red, green, blue, terrain.width, terrain.height);
    std::printf("wrote %s\n", path.c_str());
}

const std::vector<ExampleOperation>& example_operations() {
    static void ExampleContext::write_colour_image(const std::string& name, const float* red, const float* green,
                                        const float* blue) const {
    if (out.empty()) return;
    const std::string path = out + "/" + name + ".png";
    write_rgb_png(path, red, green, blue, terrain.width, terrain.height);
    std::printf("wrote %s\n", path.c_str());
}

const std::vector<ExampleOperation> operations = {
        {"terrain image", &run_terrain_image},
        {"thermal shaper", &run_thermal_shaper},
        {"thermal weathering", &run_thermal},
        {"shading", &run_shade},
    };
    return operations;
}
