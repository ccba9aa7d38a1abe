// The colour form of the two-pass rasterizer: heights, ids and one colour per triangle.
#include "mesh/counted_rasterizer.hpp"
#include "mesh/mesh_rasterizer.hpp"
#include "mesh/triangle_walk.hpp"

#include <cstdint>

void MeshRasterizer::render(float* c1, float* c2, float* c3, const sycl::vec<float, 3>* colours) {
    using namespace mesh_rasterizer;
    const DrawTarget target = draw_target(*this);
    // Boxes are counted in 32 bits: the largest count is the only limit.
    rasterize_counted(*queue, *vertices, *triangles, largest_cap, target.width, target.height,
                      [=](const GrownTriangle& grown, std::uint32_t t, std::int64_t px, std::int64_t py) {
                          if (px < 0 || py < 0 || px >= target.width || py >= target.height) return;
                          const float z = depth_at(grown, cell_centre(px, py));
                          if (!(z > outside_depth)) return;
                          const std::int64_t i = px + target.width * py;
                          target.heights[i] = z;
                          if (target.ids != nullptr) target.ids[i] = triangle_random_id(t);
                          const sycl::vec<float, 3> colour = colours[t];
                          c1[i] = colour.x();
                          c2[i] = colour.y();
                          c3[i] = colour.z();
                      });
}
