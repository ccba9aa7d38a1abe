// A triangle mesh drawn onto the terrain: the Stanford bunny when its file was found at build
// time (cmake/BunnyMesh.cmake), otherwise a generated dome. The terrain is brought into the
// mesh's height units (width × height_scale cells of 10 m); the bunny stands on the terrain's
// middle height, twice supersampled. Writes the heights and the triangle ids.
#include "off_mesh.hpp"
#include "operations.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A dome of 32 × 32 quads over the unit square, height 0.5 at its top.
off_mesh::Mesh dome() {
    constexpr int n = 33;
    off_mesh::Mesh mesh;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float u = static_cast<float>(x) / (n - 1) - 0.5f, v = static_cast<float>(y) / (n - 1) - 0.5f;
            mesh.vertices.push_back({u, v, 0.5f * std::sqrt(std::max(0.0f, 0.25f - u * u - v * v)), 0});
        }
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const auto i = static_cast<std::uint32_t>(y * n + x);
            mesh.triangles.push_back({{i, i + 1, i + n}, 0});
            mesh.triangles.push_back({{i + 1, i + n + 1, i + n}, 0});
        }
    return mesh;
}

off_mesh::Mesh example_mesh(bool& is_bunny) {
#ifdef ORVO_BUNNY_OFF
    off_mesh::Mesh bunny = off_mesh::read(ORVO_BUNNY_OFF);
    is_bunny = !bunny.triangles.empty();
    if (is_bunny) return bunny;
#endif
    is_bunny = false;
    return dome();
}

}  // namespace

bool run_mesh(const ExampleContext& context) {
    const auto render = context.library.symbol<decltype(&MeshRasterizer_RenderMesh)>("MeshRasterizer_RenderMesh");
    const Terrain& terrain = context.terrain;
    bool is_bunny = false;
    const off_mesh::Mesh mesh = example_mesh(is_bunny);

    MeshRasterizerParameters parameters{};
    parameters.width = terrain.width;
    parameters.height = terrain.height;
    parameters.height_scale = 1.0f;
    parameters.rotation_x = is_bunny ? -90.0f : 0.0f;  // the bunny's y axis is up
    parameters.rotation_z = 30.0f;
    parameters.zoom = 0.8f;
    parameters.drop_to_ground = 1;
    parameters.supersample = 1;

    // Terrain heights in metres, cells of 10 m: in units of width × height_scale cells.
    const float unit = 10.0f * static_cast<float>(terrain.width) * parameters.height_scale;
    std::vector<float> heights(terrain.heights.size());
    std::transform(terrain.heights.begin(), terrain.heights.end(), heights.begin(), [&](float h) { return h / unit; });
    std::vector<float> sorted = heights;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    parameters.height_offset = sorted[sorted.size() / 2];  // the bunny's feet at the middle height

    std::vector<float> ids(heights.size(), 0.0f);
    const MeshRasterizerMesh record = mesh.record();
    if (render(context.queue, &record, heights.data(), ids.data(), &parameters, &context.callbacks) != ORVO_STATUS_OK)
        return false;
    // The record holds the doubled size now; the grids keep the terrain's.
    context.write_image("mesh_heights", heights.data());
    context.write_image("mesh_ids", ids.data());
    return true;
}
