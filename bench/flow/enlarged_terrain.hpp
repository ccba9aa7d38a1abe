// The bundled real terrain (403 x 344 cells) enlarged bilinearly to a square grid, so that the
// benchmarks and the comparison script run on the same heights.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench_terrain {

inline constexpr int source_width = 403, source_height = 344;

inline std::vector<float> read_source(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> cells(static_cast<std::size_t>(source_width) * source_height);
    if (!in.read(reinterpret_cast<char*>(cells.data()), static_cast<std::streamsize>(cells.size() * sizeof(float))))
        throw std::runtime_error("cannot read " + path);
    return cells;
}

// size x size cells; cell centres spread evenly over the source's cell centres.
inline std::vector<float> enlarged(const std::vector<float>& source, int size) {
    std::vector<float> cells(static_cast<std::size_t>(size) * size);
    const double sx = (source_width - 1.0) / (size - 1.0), sy = (source_height - 1.0) / (size - 1.0);
    for (int y = 0; y < size; ++y) {
        const double fy = y * sy;
        const int y0 = std::min(static_cast<int>(fy), source_height - 2);
        const double ty = fy - y0;
        for (int x = 0; x < size; ++x) {
            const double fx = x * sx;
            const int x0 = std::min(static_cast<int>(fx), source_width - 2);
            const double tx = fx - x0;
            const auto at = [&](int r, int c) { return static_cast<double>(source[r * source_width + c]); };
            const double top = at(y0, x0) + (at(y0, x0 + 1) - at(y0, x0)) * tx;
            const double bottom = at(y0 + 1, x0) + (at(y0 + 1, x0 + 1) - at(y0 + 1, x0)) * tx;
            cells[static_cast<std::size_t>(y) * size + x] = static_cast<float>(top + (bottom - top) * ty);
        }
    }
    return cells;
}

}  // namespace bench_terrain
