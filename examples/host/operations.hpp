// The operations the example host runs, one small function in a file of its own each
// (op_*.cpp), listed in operations.cpp.
#pragma once

#include "orvo_library.hpp"
#include "terrain.hpp"

#include <string>
#include <vector>

struct ExampleContext {
    const OrvoLibrary& library;
    QueueHandle queue;
    const HostCallbacks& callbacks;
    const Terrain& terrain;
    std::string out;  // folder for images; empty: write none

    // Writes a grid of the terrain's size as out/<name>.png when an output folder was given.
    void write_image(const std::string& name, const float* cells) const;
    // Three grids of the terrain's size as the colours of out/<name>.png (0 to 1, clamped).
    void write_colour_image(const std::string& name, const float* red, const float* green, const float* blue) const;
    // The same for grids of their own size (a crop of the terrain, an enlargement).
    void write_image(const std::string& name, const float* cells, int width, int height) const;
    void write_colour_image(const std::string& name, const float* red, const float* green, const float* blue, int width,
                            int height) const;
};

struct ExampleOperation {
    const char* name;
    // Returns false when the operation failed (its messages went through the callbacks).
    bool (*run)(const ExampleContext& context);
};

const std::vector<ExampleOperation>& example_operations();

// One declaration per operation file.
bool run_shade(const ExampleContext& context);
bool run_terrain_image(const ExampleContext& context);
bool run_thermal_shaper(const ExampleContext& context);
bool run_flow(const ExampleContext& context);
bool run_thermal(const ExampleContext& context);
bool run_dunes(const ExampleContext& context);
bool run_erosion(const ExampleContext& context);
bool run_sun_light(const ExampleContext& context);
bool run_color_transport(const ExampleContext& context);
bool run_mesh(const ExampleContext& context);
bool run_point_cloud(const ExampleContext& context);
bool run_mesh_bake(const ExampleContext& context);
bool run_filters(const ExampleContext& context);
