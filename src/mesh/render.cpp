// The two-pass triangle rasterizer: counts per triangle, running sums on the host, then the
// counted cells.
#include "mesh/counted_rasterizer.hpp"
#include "mesh/mesh_rasterizer.hpp"
#include "mesh/triangle_walk.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

// Builds the draw target from this rasterizer and hands each counted cell to draw_cell with the
// same four flags. Any triangle whose floor-to-ceiling box reaches trunc(max_side)² cells is
// counted as 0 and so is not drawn.
template <bool DepthTest, bool WriteIds, bool WriteHeights, bool WriteTriangleIndex>
void MeshRasterizer::render(float max_side) {
    using namespace mesh_rasterizer;
    const DrawTarget target = draw_target(*this);
    rasterize_counted(*queue, *vertices, *triangles, cell_cap(max_side), target.width, target.height,
                      [=](const GrownTriangle& grown, std::uint32_t t, std::int64_t px, std::int64_t py) {
                          draw_cell<DepthTest, WriteIds, WriteHeights, WriteTriangleIndex>(target, grown, t, px, py);
                      });
}

// The template is defined in this file, so only these three flag sets exist for callers. Any other
// combination needs its own line here.
template void MeshRasterizer::render<true, true, true, false>(float);
template void MeshRasterizer::render<true, false, true, false>(float);
template void MeshRasterizer::render<false, true, true, false>(float);
