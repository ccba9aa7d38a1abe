#include "operations.hpp"

#include "png_writer.hpp"

#include <cstdio>

void ExampleContext::write_image(const std::string& name, const float* cells) const {
    write_image(name, cells, terrain.width, terrain.height);
}

void ExampleContext::write_image(const std::string& name, const float* cells, int width, int height) const {
    if (out.empty()) return;
    const std::string path = out + "/" + name + ".png";
    write_grey_png(path, cells, width, height);
    std::printf("wrote %s\n", path.c_str());
}

const std::vector<ExampleOperation>& example_operations() {
    static const std::vector<ExampleOperation> operations = {
        {"terrain image", &run_terrain_image},
        {"thermal shaper", &run_thermal_shaper},
        {"thermal weathering", &run_thermal},
        {"dunes", &run_dunes},
    };
    return operations;
}
