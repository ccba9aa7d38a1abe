// Writes a float grid as an 8-bit greyscale PNG, its smallest value black and its largest white.
#pragma once

#include <string>

// `cells` holds width * height values, row after row. Non-finite values are drawn black and do
// not enter the range; a flat grid is drawn black. Throws std::runtime_error on failure.
void write_grey_png(const std::string& path, const float* cells, int width, int height);
