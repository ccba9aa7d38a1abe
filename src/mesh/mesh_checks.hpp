// Host-side checks shared by the mesh exports: the requests refused before anything runs, the
// memory estimates, and the vertex-index check that runs first inside the frame.
#pragma once

#include "mesh/mesh_records.hpp"
#include "runtime/export_frame.hpp"

#include <cstdint>

namespace mesh_rasterizer {

// The largest width or height that a supersampled run can double within 32 bits.
inline constexpr std::int32_t largest_supersampled_side = (1 << 30) - 1;

// A grid the rasterizers can work on: width and height of at least 1, and at most
// largest_supersampled_side each when `supersample` is set (the doubling must not overflow).
bool accepts_grid(const Parameters& p) noexcept;

// A mesh record whose arrays can be read: no null vertex or triangle array with a non-zero count.
bool accepts_mesh_arrays(const Mesh& mesh) noexcept;

// A height scale the transform can divide by: non-zero and finite.
bool accepts_height_scale(float height_scale) noexcept;

// Throws std::invalid_argument, naming the first offending triangle, when a vertex index of the
// mesh lies at or beyond its vertex count. Reads the triangles as plain words (any 4-byte
// alignment). Run inside the frame before anything is uploaded or written.
void check_vertex_indices(const Mesh& mesh);

// Doubles the grid size of `copy` and writes it into the caller's record (which may be
// unaligned): what supersampling leaves there.
void double_record_size(Parameters* record, Parameters& copy);

// Device-memory estimates of the mesh exports, in bytes. A sum beyond 63 bits is refused with 2,
// a grid of zero or fewer cells with 3 (as grid_estimate does).
//   render mesh:              W·H·(S ? 52 : 16) + 16·V + 16·T
//   tangent-space normals:    W·H·(S ? 52 : 16) + 16·(V + T)
//   point cloud:              W·H·8 + 32·N + (colours ? 16 : 0)
//   triplanar displacement:   32·V + 12·W·H + 16·T + W·H·(S ? 16 : 4)
Estimate render_mesh_estimate(const Parameters& p, std::uint32_t vertex_count, std::uint32_t triangle_count) noexcept;
Estimate tangent_space_estimate(const Parameters& p, std::uint32_t vertex_count,
                                std::uint32_t triangle_count) noexcept;
Estimate point_cloud_estimate(const Parameters& p, bool with_colours) noexcept;
Estimate triplanar_estimate(const Parameters& p, std::uint32_t vertex_count, std::uint32_t triangle_count) noexcept;

}  // namespace mesh_rasterizer
