// A terrain mesh over the unit square for the rasterizer benchmarks: side x side vertices with
// heights (in grid widths) from height(x, y), normals from its central differences, and two
// triangles a square.
#pragma once

#include <orvo/mesh.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace bench {

struct TerrainMesh {
    std::vector<MeshRasterizerVector> vertices, normals;
    std::vector<MeshRasterizerTriangle> triangles;

    TerrainMesh(int side, float (*height)(float, float)) {
        const float step = 1.0f / static_cast<float>(side - 1);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const float fx = static_cast<float>(x) * step, fy = static_cast<float>(y) * step;
                vertices.push_back({fx, fy, height(fx, fy), 0.0f});
                const float gx = (height(fx + step, fy) - height(fx - step, fy)) / (2 * step);
                const float gy = (height(fx, fy + step) - height(fx, fy - step)) / (2 * step);
                const float l = std::sqrt(gx * gx + gy * gy + 1.0f);
                normals.push_back({-gx / l, -gy / l, 1.0f / l, 0.0f});
            }
        for (int y = 0; y + 1 < side; ++y)
            for (int x = 0; x + 1 < side; ++x) {
                const auto i = static_cast<std::uint32_t>(y * side + x), r = i + 1,
                           d = i + static_cast<std::uint32_t>(side);
                triangles.push_back({{i, d, r}, 0u});
                triangles.push_back({{r, d, d + 1}, 0u});
            }
    }
    MeshRasterizerMesh record() const {
        return {vertices.data(), static_cast<std::uint32_t>(vertices.size()), 0, triangles.data(),
                static_cast<std::uint32_t>(triangles.size()), 0, normals.data()};
    }
};

}  // namespace bench
