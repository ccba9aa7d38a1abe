// The settings record of the lighting operations: the host's record itself (orvo/lighting.h),
// and the stages its flags switch on.
#pragma once

#include <orvo/lighting.h>

#include <cstddef>
#include <optional>

namespace lighting {

using Parameters = ::LightingParameters;

// Which stages of a shading call run, and so which host arrays they read or write.
struct Stages {
    bool diffuse = false;      // sun on: the diffuse term is written and composed
    bool shadows = false;      // sun and shadows on: the sun visibility is traced and composed
    bool occlusion = false;    // sky and ambient occlusion on: the ambient occlusion is composed
    bool ambient_set = false;  // ... and not kept from the host: the ambient rays are made and traced

    static Stages of(const Parameters& p) noexcept {
        Stages s;
        s.diffuse = p.sun_enabled != 0;
        s.shadows = s.diffuse && p.shadows_enabled != 0;
        s.occlusion = p.sky_enabled != 0 && p.ao_enabled != 0;
        s.ambient_set = s.occlusion && p.keep_given_ao == 0;
        return s;
    }
};

// Icosphere subdivisions of the ambient directions: the hybrid count in hybrid mode.
inline int ambient_subdivisions(const Parameters& p) noexcept {
    return p.ao_mode != 0 ? p.hybrid_ao_subdivisions : p.ao_subdivisions;
}

// Above this the vertex count 10 x 4^s + 2 leaves 32 bits.
inline constexpr int max_ambient_subdivisions = 13;

// Entries of the ambient direction buffers: the vertex count of the icosphere when the ambient
// set is made (a negative count subdivides nothing), one entry when it is not. Empty when the
// set would be made with more subdivisions than the counts hold.
inline std::optional<std::size_t> ambient_direction_capacity(const Parameters& p) noexcept {
    if (!Stages::of(p).ambient_set) return std::size_t{1};
    const int s = ambient_subdivisions(p) < 0 ? 0 : ambient_subdivisions(p);
    if (s > max_ambient_subdivisions) return std::nullopt;
    return (std::size_t{10} << (2 * s)) + 2;
}

}  // namespace lighting
