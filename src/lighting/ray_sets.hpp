// The direction sets the tracers march: the sun-disk samples around the sun direction and the
// ambient directions of a subdivided icosahedron. Host code, written into plain arrays.
#pragma once

#include "lighting/lighting_parameters.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace lighting {

using Direction = sycl::vec<float, 3>;
using Offset = sycl::vec<float, 2>;

// The most sun-disk rings: 3 x 17 x 18 + 1 = 919 samples fit the 1024 entries, 18 rings do not.
inline constexpr std::int32_t max_sun_disk_rings = 17;

// Samples of a sun-disk mode: 8 and 4 for the fixed patterns, 3m(m + 1) + 1 for m rings, and
// one (the centre) for any other negative mode.
std::int32_t sun_sample_count_of(std::int32_t mode);

// Writes the samples of p's sun disk into the first sun_sample_count_of(mode) entries and
// returns that count. The spans hold at least that many entries.
std::int32_t sun_disk_samples(const Parameters& p, std::span<Direction> directions, std::span<Offset> offsets);

// The vertices of the icosahedron with its poles on the x axis after max(n, 0) subdivision
// passes: the base vertices, then each pass's edge midpoints in edge order.
std::vector<Direction> icosphere_directions(int n);

// The ambient set of `subdivisions`: the icosphere vertices above z = -0.15 other than straight
// up or down, in vertex order, each with offset (0.5, 0.5).
struct AmbientSet {
    std::int32_t kept = 0;      // directions written
    std::int32_t vertices = 0;  // icosphere vertices before filtering
};
AmbientSet ambient_directions(int subdivisions, std::span<Direction> directions, std::span<Offset> offsets);

// Memory the ambient set takes beyond the per-cell grids, in bytes: its two direction buffers
// and, while it is made, the icosphere's vertex, edge and face lists (about 121 bytes per final
// vertex in the last subdivision pass; 128 are counted). It grows fourfold per subdivision, so
// it belongs in the call's memory estimate. 0 when no ambient set is made.
inline constexpr std::uint64_t icosphere_bytes_per_vertex = 128;
inline std::uint64_t ambient_set_bytes(const Parameters& p) noexcept {
    if (!Stages::of(p).ambient_set) return 0;  // a one-entry marker, within the per-cell bytes
    const std::uint64_t entries = ambient_direction_capacity(p).value_or(0);
    return entries * (sizeof(Direction) + sizeof(Offset) + icosphere_bytes_per_vertex);
}

}  // namespace lighting
