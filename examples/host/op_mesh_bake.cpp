// A coarse mesh of the terrain (33 × 33 vertices) baked into a tangent-space normal map of the
// terrain's detail, written as colours; and the same mesh displaced by the terrain's detail
// through the three triplanar maps and drawn as heights.
#include "operations.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int mesh_side = 33;
constexpr float relief = 0.08f;  // the terrain's height range in grid widths

struct CoarseMesh {
    std::vector<MeshRasterizerVector> vertices, normals;
    std::vector<MeshRasterizerTriangle> triangles;
    MeshRasterizerMesh record() const {
        return {vertices.data(), static_cast<std::uint32_t>(vertices.size()), 0, triangles.data(),
                static_cast<std::uint32_t>(triangles.size()), 0, normals.data()};
    }
};

// The terrain in grid widths, and the mesh sampled from it at mesh_side² places, with normals of
// its own slopes and corners running counter-clockwise on the grid (drawn by the rasterizers).
CoarseMesh coarse_mesh(const std::vector<float>& heights, int width, int height) {
    CoarseMesh m;
    const auto at = [&](int i, int j) {
        const int x = std::min(width - 1, i * (width - 1) / (mesh_side - 1));
        const int y = std::min(height - 1, j * (height - 1) / (mesh_side - 1));
        return heights[static_cast<std::size_t>(y) * width + x];
    };
    for (int j = 0; j < mesh_side; ++j)
        for (int i = 0; i < mesh_side; ++i) {
            const float fx = static_cast<float>(i) / (mesh_side - 1), fy = static_cast<float>(j) / (mesh_side - 1);
            m.vertices.push_back({fx, fy, at(i, j), 0.0f});
            const float gx = (at(std::min(i + 1, mesh_side - 1), j) - at(std::max(i - 1, 0), j)) * (mesh_side - 1) / 2.0f;
            const float gy = (at(i, std::min(j + 1, mesh_side - 1)) - at(i, std::max(j - 1, 0))) * (mesh_side - 1) / 2.0f;
            const float l = std::sqrt(gx * gx + gy * gy + 1.0f);
            m.normals.push_back({-gx / l, -gy / l, 1.0f / l, 0.0f});
        }
    for (int j = 0; j + 1 < mesh_side; ++j)
        for (int i = 0; i + 1 < mesh_side; ++i) {
            const auto a = static_cast<std::uint32_t>(j * mesh_side + i), r = a + 1, d = a + mesh_side;
            m.triangles.push_back({{a, d, r}, 0u});
            m.triangles.push_back({{r, d, d + 1}, 0u});
        }
    return m;
}

}  // namespace

bool run_mesh_bake(const ExampleContext& context) {
    const auto bake =
        context.library.symbol<decltype(&MeshRasterizer_ComputeTangentSpaceNormals)>("MeshRasterizer_ComputeTangentSpaceNormals");
    const auto displace = context.library.symbol<decltype(&MeshRasterizer_RenderMeshWithTriplanarDisplacement)>(
        "MeshRasterizer_RenderMeshWithTriplanarDisplacement");
    const Terrain& terrain = context.terrain;
    const auto [low, high] = std::minmax_element(terrain.heights.begin(), terrain.heights.end());
    const float span = *high > *low ? *high - *low : 1.0f;
    std::vector<float> heights(terrain.heights.size());
    for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = (terrain.heights[i] - *low) / span * relief;
    const CoarseMesh mesh = coarse_mesh(heights, terrain.width, terrain.height);
    const MeshRasterizerMesh record = mesh.record();

    MeshRasterizerParameters parameters{};
    parameters.width = terrain.width;
    parameters.height = terrain.height;
    parameters.height_scale = 1.0f;  // grid values in grid widths
    std::vector<float> nx(heights.size()), ny(heights.size()), nz(heights.size());
    std::vector<MeshRasterizerLookupPosition> lookup(heights.size());
    if (bake(context.queue, &record, heights.data(), nx.data(), ny.data(), nz.data(), lookup.data(), &parameters,
             &context.callbacks) != ORVO_STATUS_OK)
        return false;
    context.write_colour_image("mesh_tangent_space_normals", nx.data(), ny.data(), nz.data());

    // The maps hold the terrain's detail: its heights less their mean, pushed along the normals.
    double mean = 0.0;
    for (float h : heights) mean += h;
    mean /= static_cast<double>(heights.size());
    std::vector<float> detail(heights.size());
    for (std::size_t i = 0; i < detail.size(); ++i) detail[i] = heights[i] - static_cast<float>(mean);
    parameters.displacement_scale = 0.5f;
    std::vector<float> displaced(heights.size(), 0.0f);
    if (displace(context.queue, &record, displaced.data(), detail.data(), detail.data(), detail.data(), &parameters,
                 &context.callbacks) != ORVO_STATUS_OK)
        return false;
    for (float& h : displaced) h = h / relief;  // for the image: 0 to about 1
    context.write_image("mesh_triplanar_displaced", displaced.data());
    return true;
}
