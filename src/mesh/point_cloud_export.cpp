// Point clouds into height grids: MeshRasterizer_RenderPointCloud.
#include "mesh/delaunay_triangulation.hpp"
#include "mesh/device_mesh.hpp"
#include "mesh/mesh_checks.hpp"
#include "mesh/mesh_rasterizer.hpp"
#include "mesh/triangle_colors.hpp"
#include "runtime/export_frame.hpp"
#include "runtime/file_callbacks.hpp"
#include "runtime/host_record.hpp"
#include "runtime/queue_handle.hpp"

#include <orvo/mesh.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// Each thread keeps its own copy of these callbacks. run_guarded and every MeshRasterizer built in
// this file receive it next to the host's own callbacks.
thread_local HostCallbacks file_callbacks = default_host_callbacks();  // this file's copy

using namespace mesh_rasterizer;
using Colour = sycl::vec<float, 3>;

// Border points are moved well outside the grid: a coordinate below 1 to −10, one at or beyond
// the last cell (size − 1) to size + 9. NaN fails both tests and goes beyond the grid.
float clamped(float v, std::int32_t size) {
    // Example with size 100: 0.5 becomes −10, 50 stays 50, 98.9 stays 98.9, and 99 is not below 99
    // so it becomes 109.
    const float moved = v < 1.0f ? -10.0f : v;
    return moved < static_cast<float>(size - 1) ? moved : static_cast<float>(size + 9);
}

// Runs one work item per triangle. Each item passes the x and y of the triangle's three corners,
// the grid size and the three channel grids to pick_triangle_color, and stores the result at the
// triangle's own index, so colours needs one entry per triangle.
void pick_triangle_colors(sycl::queue& q, usm_ptr<Triangle, 1>& triangles, usm_ptr<Vector, 1>& vertices,
                          std::int64_t width, std::int64_t height, const float* c1, const float* c2, const float* c3,
                          usm_ptr<Colour, 1>& colours) {
    const Triangle* triangle = triangles.state->data;
    const Vector* vertex = vertices.state->data;
    Colour* out = colours.state->data;
    q.parallel_for(sycl::range<1>(triangles.state->range.size()), [=](sycl::item<1> item) {
        const std::size_t t = item[0];
        // Looks up corner k through the triangle's vertex index. Its z is ignored, because colours
        // are picked in the plane only.
        const auto corner = [&](int k) {
            const Vector& v = vertex[triangle[t].vertex[k]];
            return sycl::float2(v.x, v.y);
        };
        out[t] = triangle_colors::pick_triangle_color(corner(0), corner(1), corner(2), c1, c2, c3, width, height);
    });
}

// Builds vertices from the points, triangulates them in the plane, and uploads the triangles. It
// then draws either heights and ids only, or heights, ids and a colour per triangle when all three
// channels are given.
void render_point_cloud(QueueHandle handle, const CloudPoint* points, float* heights, float* ids, float* c1,
                        float* c2, float* c3, const Parameters& p, const HostCallbacks* callbacks) {
    sycl::queue& queue = *queue_from_handle(handle);
    // point_count is never negative here, because the export refuses a negative count before this
    // runs.
    const auto n = static_cast<std::size_t>(p.point_count);

    // The points, border points moved out, as vertices and as the triangulation's coordinates.
    usm_ptr<Vector, 1> vertices(sycl::range<1>(n), queue);
    std::vector<double> coordinates;
    coordinates.reserve(2 * n);
    {
        // The braces limit the host accessor to the fill loop, so it is gone before the
        // triangulation and the kernels run.
        usm_host_accessor<Vector, 1> host_vertices(vertices, sycl::access_mode::write);
        // The host array is read byte by byte with memcpy into a local CloudPoint, so nothing is
        // assumed about its alignment.
        const auto* bytes = reinterpret_cast<const unsigned char*>(points);
        for (std::size_t i = 0; i < n; ++i) {
            CloudPoint point;
            std::memcpy(&point, bytes + i * sizeof(CloudPoint), sizeof point);
            // The moved coordinates feed both the triangulation and the vertices, so the
            // rasterizer draws exactly the positions that were triangulated. z passes through
            // unchanged.
            const float x = clamped(point.x, p.width), y = clamped(point.y, p.height);
            coordinates.push_back(x);
            coordinates.push_back(y);
            host_vertices.get()[i] = Vector{x, y, point.z, 0.0f};
        }
    }
    // The triangulation's triangles vector holds three point indices per triangle, one after
    // another, so count is its size divided by 3.
    const DelaunayTriangulation triangulation(coordinates);
    const std::size_t count = triangulation.triangles.size() / 3;
    usm_ptr<Triangle, 1> triangles(sycl::range<1>(count), queue);
    {
        usm_host_accessor<Triangle, 1> host_triangles(triangles, sycl::access_mode::write);
        const auto& corners = triangulation.triangles;
        for (std::size_t t = 0; t < count; ++t) {
            // The point indices are narrowed to 32 bits, and the fourth word is set to 0.
            host_triangles.get()[t] = Triangle{{static_cast<std::uint32_t>(corners[3 * t]),
                                                static_cast<std::uint32_t>(corners[3 * t + 1]),
                                                static_cast<std::uint32_t>(corners[3 * t + 2])},
                                               0u};
        }
    }

    // If any channel is missing, no colours are made at all. This draw has no depth test, so each
    // covered cell takes plain stores of height and id.
    if (c1 == nullptr || c2 == nullptr || c3 == nullptr) {
        MeshRasterizer rasterizer(handle, heights, ids, p, vertices, triangles, false, callbacks, file_callbacks);
        rasterizer.render<false, true, true, false>(default_max_side);
        return;
    }
    const sycl::range<2> grid = grid_range(p);
    usm_ptr<float, 2> channel1(grid, queue, c1, true, true);
    usm_ptr<float, 2> channel2(grid, queue, c2, true, true);
    usm_ptr<float, 2> channel3(grid, queue, c3, true, true);
    usm_ptr<Colour, 1> colours(sycl::range<1>(count), queue);
    // Colours are picked from the channel grids before the colour render writes each covered cell
    // of those same grids. Swapping the two steps would sample cells that had already been
    // overwritten.
    pick_triangle_colors(queue, triangles, vertices, p.width, p.height, channel1.state->data, channel2.state->data,
                         channel3.state->data, colours);
    MeshRasterizer rasterizer(handle, heights, ids, p, vertices, triangles, false, callbacks, file_callbacks);
    // The colour form caps boxes at largest_cap rather than at cell_cap(default_max_side).
    rasterizer.render(channel1.state->data, channel2.state->data, channel3.state->data, colours.state->data);
}

}  // namespace

// Only queue, points, heights and params must be non-null. ids and the channels may be null, and
// the estimate only asks whether c1 is given.
ORVO_API ExportStatus MeshRasterizer_RenderPointCloud(QueueHandle queue, const MeshRasterizerCloudPoint* points,
                                                      float* heights, float* ids, float* c1, float* c2, float* c3,
                                                      MeshRasterizerParameters* params,
                                                      const HostCallbacks* callbacks) noexcept {
    // Requests the kernels cannot run are refused before anything is announced.
    if (queue == nullptr || points == nullptr || heights == nullptr || params == nullptr) return ORVO_STATUS_FAILURE;
    // p is a local Parameters. Both the checks and the render read it rather than the host's
    // record.
    const Parameters p = read_host_record(params);
    if (p.width < 1 || p.height < 1 || p.point_count < 0) return ORVO_STATUS_FAILURE;
    return run_guarded(queue, point_cloud_estimate(p, c1 != nullptr), callbacks, file_callbacks,
                       [&] { render_point_cloud(queue, points, heights, ids, c1, c2, c3, p, callbacks); });
}
