/*
 * Registers the MeshRasterizer_RenderPointCloud row on a 32 x 32 grid, which draws 200 fixed
 * points into terrain heights, ids and three channels, all read and written. The points are
 * computed at compile time and passed straight from static storage rather than through a guarded
 * array.
 */
#include "export_row.hpp"

#include <array>
#include <cstddef>

// Named after the file: the rows share translation units in unity builds.
namespace fault_rows_mesh_point_cloud {

// 200 points spread over a 32 x 32 grid (constant data: read-only memory).
constexpr auto cloud() {
    std::array<MeshRasterizerCloudPoint, 200> points{};
    for (std::size_t i = 0; i < points.size(); ++i) {
        // x runs from 1.5 to 29.5 and y from 1.5 to 28.5, inside the grid; point 1, for instance,
        // is (9.5, 26.5, 1), since 37 % 29 = 8 and 53 % 28 = 25.
        points[i] = {1.5f + static_cast<float>((i * 37) % 29), 1.5f + static_cast<float>((i * 53) % 28),
                     static_cast<float>(i % 7)};
    }
    return points;
}

constexpr auto points = cloud();

const fault_suite::Row row{{
    .name = "MeshRasterizer_RenderPointCloud",
    .width = 32,
    .height = 32,
    .arrays = {{"heights", fault_suite::Access::read_write, fault_suite::Content::terrain},
               {"ids", fault_suite::Access::read_write},
               {"c1", fault_suite::Access::read_write},
               {"c2", fault_suite::Access::read_write},
               {"c3", fault_suite::Access::read_write}},
    .cancelling = fault_suite::Cancelling::never_asks,
    .call =
        [](QueueHandle queue, float* const* a, const HostCallbacks* callbacks) {
            static const auto fn = fault_suite::library_export<decltype(&::MeshRasterizer_RenderPointCloud)>(
                "MeshRasterizer_RenderPointCloud");
            MeshRasterizerParameters p{};
            p.width = p.height = 32;
            p.point_count = static_cast<int>(points.size());
            return fn(queue, points.data(), a[0], a[1], a[2], a[3], a[4], &p, callbacks);
        },
}};

}  // namespace fault_rows_mesh_point_cloud
