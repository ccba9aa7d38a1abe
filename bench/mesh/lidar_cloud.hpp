// The aerial LiDAR cloud of the point-cloud benchmarks: a binary little-endian PLY file whose
// vertices hold x, y, z as doubles, then red, green, blue bytes and an int label (the
// b9_training.ply of Debian's libcgal-demo data archive, 22,300 points).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lidar_cloud {

struct Point {
    double x, y, z;
    std::uint8_t red, green, blue;
};

// The points of the file, or none when it cannot be read or is not of that layout.
inline std::vector<Point> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string end = "end_header\n";
    const std::size_t body = bytes.find(end);
    const std::string vertex = "element vertex ";
    const std::size_t count_at = bytes.find(vertex);
    if (body == std::string::npos || count_at == std::string::npos ||
        bytes.find("format binary_little_endian") == std::string::npos) {
        return {};
    }
    const std::size_t count = std::stoul(bytes.substr(count_at + vertex.size()));
    constexpr std::size_t stride = 3 * sizeof(double) + 3 + sizeof(std::int32_t);
    const std::size_t first = body + end.size();
    if (bytes.size() < first + count * stride) return {};
    std::vector<Point> points(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char* p = bytes.data() + first + i * stride;
        std::memcpy(&points[i].x, p, sizeof(double));
        std::memcpy(&points[i].y, p + 8, sizeof(double));
        std::memcpy(&points[i].z, p + 16, sizeof(double));
        points[i].red = static_cast<std::uint8_t>(p[24]);
        points[i].green = static_cast<std::uint8_t>(p[25]);
        points[i].blue = static_cast<std::uint8_t>(p[26]);
    }
    return points;
}

}  // namespace lidar_cloud
