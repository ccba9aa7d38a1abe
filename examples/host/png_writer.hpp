// Float grids as 8-bit PNG images.
#pragma once

#include <string>

// Greyscale, its smallest value black and its largest white. `cells` holds width * height values, row after row. Non-finite values are drawn black and do
// not enter the range; a flat grid is drawn black. Throws std::runtime_error on failure.
void write_grey_png(const std::string& path, const float* cells, int width, int height);

// Three grids of width * height values as the red, green and blue of an 8-bit colour PNG: 0 to 1
// maps onto 0 to 255, values beyond are clamped, non-finite values drawn black. Throws
// std::runtime_error on failure.
void write_rgb_png(const std::string& path, const float* red, const float* green, const float* blue, int width,
                   int height);
