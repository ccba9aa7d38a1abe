/*
 * Host-side validation of mesh export requests and their device-memory estimates. The accepts_*
 * predicates and check_vertex_indices reject bad input before anything is uploaded. The estimates
 * add grid, vertex and triangle costs through `plus`, so one refusal carries through to the
 * result.
 */
#include "mesh/mesh_checks.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace mesh_rasterizer {

bool accepts_grid(const Parameters& p) noexcept {
    if (p.width < 1 || p.height < 1) return false;
    // Supersampling doubles each side, so any side above (1 << 30) − 1 would overflow 32 bits once
    // doubled.
    if (p.supersample != 0 && (p.width > largest_supersampled_side || p.height > largest_supersampled_side)) {
        return false;
    }
    return true;
}

bool accepts_mesh_arrays(const Mesh& mesh) noexcept {
    // A null array is accepted only with a count of zero, so an empty mesh may pass null pointers.
    return (mesh.vertices != nullptr || mesh.vertex_count == 0) &&
           (mesh.triangles != nullptr || mesh.triangle_count == 0);
}

bool accepts_height_scale(float height_scale) noexcept { return height_scale != 0.0f && std::isfinite(height_scale); }

void check_vertex_indices(const Mesh& mesh) {
    // The triangle array may be unaligned, so each record's first three 32-bit words are copied
    // out with memcpy at a stride of sizeof(Triangle) instead of being read through a Triangle
    // pointer.
    const auto* bytes = reinterpret_cast<const unsigned char*>(mesh.triangles);
    for (std::uint32_t t = 0; t < mesh.triangle_count; ++t) {
        std::uint32_t index[3];
        std::memcpy(index, bytes + static_cast<std::size_t>(t) * sizeof(Triangle), sizeof index);
        for (std::uint32_t k = 0; k < 3; ++k) {
            if (index[k] >= mesh.vertex_count) {
                throw std::invalid_argument(fmt::format("triangle {} refers to vertex {}, but the mesh has {} vertices",
                                                        t, index[k], mesh.vertex_count));
            }
        }
    }
}

void double_record_size(Parameters* record, Parameters& copy) {
    // `copy` is doubled as well, so the caller's local settings match what is written into the
    // record.
    copy.width *= 2;
    copy.height *= 2;
    // Each field is written at its offsetof position byte by byte, which stays valid when `record`
    // is unaligned.
    std::memcpy(reinterpret_cast<unsigned char*>(record) + offsetof(Parameters, width), &copy.width, sizeof copy.width);
    std::memcpy(reinterpret_cast<unsigned char*>(record) + offsetof(Parameters, height), &copy.height,
                sizeof copy.height);
}

namespace {

// a + b, refused with 2 when the sum leaves 63 bits.
Estimate plus(const Estimate& a, std::uint64_t b) noexcept {
    // A refused estimate passes through unchanged, keeping its first status.
    if (!a.ok()) return a;
    std::uint64_t sum = 0;
    // Unsigned overflow and sums above INT64_MAX are both refused. Either would not fit the signed
    // byte count.
    if (__builtin_add_overflow(static_cast<std::uint64_t>(a.bytes), b, &sum) || sum > static_cast<std::uint64_t>(INT64_MAX)) {
        return Estimate::refused(ORVO_STATUS_INSUFFICIENT_MEMORY);
    }
    return Estimate(static_cast<std::int64_t>(sum));
}

}  // namespace

Estimate render_mesh_estimate(const Parameters& p, std::uint32_t vertex_count, std::uint32_t triangle_count) noexcept {
    // For example, W = H = 1024 without supersampling, V = 1000 and T = 2000 give 16,777,216 +
    // 16,000 + 32,000 = 16,825,216 bytes.
    const Estimate grid = grid_estimate(p.width, p.height, p.supersample != 0 ? 52 : 16);
    return plus(plus(grid, 16 * std::uint64_t{vertex_count}), 16 * std::uint64_t{triangle_count});
}

Estimate tangent_space_estimate(const Parameters& p, std::uint32_t vertex_count,
                                std::uint32_t triangle_count) noexcept {
    const Estimate grid = grid_estimate(p.width, p.height, p.supersample != 0 ? 52 : 16);
    return plus(grid, 16 * (std::uint64_t{vertex_count} + std::uint64_t{triangle_count}));
}

Estimate point_cloud_estimate(const Parameters& p, bool with_colours) noexcept {
    // A negative point count is refused with the failure status before any multiplication.
    if (p.point_count < 0) return Estimate::refused(ORVO_STATUS_FAILURE);
    const Estimate grid = grid_estimate(p.width, p.height, 8);
    return plus(plus(grid, 32 * static_cast<std::uint64_t>(p.point_count)), with_colours ? 16 : 0);
}

Estimate triplanar_estimate(const Parameters& p, std::uint32_t vertex_count, std::uint32_t triangle_count) noexcept {
    // This gives 28 bytes per cell with supersampling and 16 without.
    const Estimate grid = grid_estimate(p.width, p.height, 12 + (p.supersample != 0 ? 16 : 4));
    return plus(plus(grid, 32 * std::uint64_t{vertex_count}), 16 * std::uint64_t{triangle_count});
}

}  // namespace mesh_rasterizer
