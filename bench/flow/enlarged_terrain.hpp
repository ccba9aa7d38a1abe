// The bundled real terrain (403 x 344 cells) enlarged bilinearly, so that the benchmarks, the
// comparison scripts and the example host run on the same heights.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <map>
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

// A grid of source_width x source_height cells (at least 2 x 2) enlarged bilinearly to width x
// height cells (at least 2 x 2); cell centres spread evenly over the source's cell centres.
inline std::vector<float> enlarged(const float* source, int source_width, int source_height, int width, int height) {
    std::vector<float> cells(static_cast<std::size_t>(width) * height);
    const double sx = (source_width - 1.0) / (width - 1.0), sy = (source_height - 1.0) / (height - 1.0);
    const auto at = [&](int r, int c) { return static_cast<double>(source[static_cast<std::size_t>(r) * source_width + c]); };
    for (int y = 0; y < height; ++y) {
        const double fy = y * sy;
        const int y0 = std::min(static_cast<int>(fy), source_height - 2);
        const double ty = fy - y0;
        for (int x = 0; x < width; ++x) {
            const double fx = x * sx;
            const int x0 = std::min(static_cast<int>(fx), source_width - 2);
            const double tx = fx - x0;
            const double top = at(y0, x0) + (at(y0, x0 + 1) - at(y0, x0)) * tx;
            const double bottom = at(y0 + 1, x0) + (at(y0 + 1, x0 + 1) - at(y0 + 1, x0)) * tx;
            cells[static_cast<std::size_t>(y) * width + x] = static_cast<float>(top + (bottom - top) * ty);
        }
    }
    return cells;
}

// The bundled terrain (read_source) enlarged to size x size cells.
inline std::vector<float> enlarged(const std::vector<float>& source, int size) {
    return enlarged(source.data(), source_width, source_height, size, size);
}

// The bundled terrain read from `path` and enlarged to size x size cells, made once per size.
inline const std::vector<float>& enlarged_once(const std::string& path, int size) {
    static std::map<int, std::vector<float>> made;
    auto it = made.find(size);
    if (it == made.end()) it = made.emplace(size, enlarged(read_source(path), size)).first;
    return it->second;
}

}  // namespace bench_terrain
