/*
 * Builds MeshRasterizer over either device arrays or host arrays. Both constructors share the
 * helpers below to derive the (height, width) grid from the settings and to allocate the optional
 * triangle index map. The queue member must be set before the map, which is allocated on it.
 */
#include "mesh/mesh_rasterizer.hpp"

#include "runtime/queue_handle.hpp"

#include <cstddef>

namespace {

sycl::range<2> grid_size_of(const mesh_rasterizer::Parameters& params) {
    // Rows come first, matching the (height, width) order of `size`.
    return {static_cast<std::size_t>(static_cast<std::int64_t>(params.height)),
            static_cast<std::size_t>(static_cast<std::int64_t>(params.width))};
}

usm_ptr<unsigned, 2> index_map_of(bool with_map, sycl::range<2> size, sycl::queue& queue) {
    // When no map is wanted, a 0×0 grid is created instead, so the member is always constructed.
    return with_map ? usm_ptr<unsigned, 2>(size, queue) : usm_ptr<unsigned, 2>(sycl::range<2>(0, 0), queue);
}

}  // namespace

MeshRasterizer::MeshRasterizer(QueueHandle queue_, usm_ptr<float, 2>& heights_, usm_ptr<float, 2>& ids_,
                               const Parameters& params_, usm_ptr<Vector, 1>& vertices_,
                               usm_ptr<Triangle, 1>& triangles_, bool with_triangle_index_map,
                               const HostCallbacks* callbacks, HostCallbacks& file_copy)
    : SimulationBase(queue_, callbacks, file_copy),
      queue(queue_from_handle(queue_)),
      params(params_),
      size(grid_size_of(params_)),
      heights(heights_),
      ids(ids_),
      vertices(&vertices_),
      triangles(&triangles_),
      triangle_index_map(index_map_of(with_triangle_index_map, size, *queue)) {}

MeshRasterizer::MeshRasterizer(QueueHandle queue_, float* heights_, float* ids_, const Parameters& params_,
                               usm_ptr<Vector, 1>& vertices_, usm_ptr<Triangle, 1>& triangles_,
                               bool with_triangle_index_map, const HostCallbacks* callbacks, HostCallbacks& file_copy)
    : SimulationBase(queue_, callbacks, file_copy),
      queue(queue_from_handle(queue_)),
      params(params_),
      size(grid_size_of(params_)),
      heights(size, *queue, heights_, true, true),
      ids(size, *queue, ids_, true, true),
      vertices(&vertices_),
      triangles(&triangles_),
      triangle_index_map(index_map_of(with_triangle_index_map, size, *queue)) {}
