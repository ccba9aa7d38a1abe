// A heightfield read from a raw file: little-endian float32 cells, row after row.
#pragma once

#include <string>
#include <vector>

struct Terrain {
    int width = 0;
    int height = 0;
    std::vector<float> heights;  // width * height cells
};

// Throws std::runtime_error when the file cannot be read or holds fewer than width * height cells.
Terrain load_terrain(const std::string& path, int width, int height);
