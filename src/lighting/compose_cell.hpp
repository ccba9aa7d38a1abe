// Per-cell arithmetic of the light composition. Shared by the kernels and the plain-loop reference.
#pragma once

#include "lighting/lighting_parameters.hpp"

#include <sycl/sycl.hpp>

#include <type_traits>

namespace lighting {

struct Rgb {
    float r, g, b;
};

// The sun and sky colours times their intensities, formed once per call: the two intensities
// are multiplied first, then each component by that product.
struct LightColours {
    Rgb sun, sky;

    static LightColours of(const Parameters& p) noexcept {
        const float sun_scale = p.intensity * p.sun_intensity;
        const float sky_scale = p.intensity * p.sky_intensity;
        return {{p.sun_color[0] * sun_scale, p.sun_color[1] * sun_scale, p.sun_color[2] * sun_scale},
                {p.sky_color[0] * sky_scale, p.sky_color[1] * sky_scale, p.sky_color[2] * sky_scale}};
    }
};

// The direct light of a cell: 0 without the sun, the diffuse term times the sun visibility with
// shadows, the diffuse term alone without.
inline float direct_light(bool sun, bool shadows, float diffuse, float visibility) {
    const float shadow = !sun ? 0.0f : (shadows ? visibility : 1.0f);
    const float lit = sun ? diffuse : 1.0f;
    return lit * shadow;
}

// The ambient light of a cell: 0 without the sky, the occlusion with it, 1 without occlusion.
inline float ambient_light(bool sky, bool occlusion, float ambient_occlusion) {
    return !sky ? 0.0f : (occlusion ? ambient_occlusion : 1.0f);
}

// One colour channel: (sky x ambient + sun x direct) with one rounding for the sum, times the
// channel's multiplier. Nothing is clamped.
inline float compose_channel(float sun, float sky, float direct, float ambient, float multiplier) {
    const float t = sun * direct;
    const float s = sycl::fma(sky, ambient, t);
    return s * multiplier;
}

// The three channels of a cell from its layers; a layer the flags of `p` leave out is not used.
inline Rgb compose_cell(const Parameters& p, const LightColours& light, float diffuse, float visibility,
                        float occlusion, const Rgb& m) {
    const float direct = direct_light(p.sun_enabled != 0, p.shadows_enabled != 0, diffuse, visibility);
    const float ambient = ambient_light(p.sky_enabled != 0, p.ao_enabled != 0, occlusion);
    return {compose_channel(light.sun.r, light.sky.r, direct, ambient, m.r),
            compose_channel(light.sun.g, light.sky.g, direct, ambient, m.g),
            compose_channel(light.sun.b, light.sky.b, direct, ambient, m.b)};
}

// Calls f(read_diffuse, read_visibility, read_occlusion) with the layers the composition reads
// as compile-time flags, so that a loop over the cells holds no test per cell and reads no layer
// the flags leave out (it may be a one-cell marker).
template <class F>
void with_layer_reads(const Stages& stages, F&& f) {
    const auto occlusion = [&](auto diffuse, auto visibility) {
        if (stages.occlusion)
            f(diffuse, visibility, std::true_type{});
        else
            f(diffuse, visibility, std::false_type{});
    };
    if (!stages.diffuse)
        occlusion(std::false_type{}, std::false_type{});
    else if (!stages.shadows)
        occlusion(std::true_type{}, std::false_type{});
    else
        occlusion(std::true_type{}, std::true_type{});
}

}  // namespace lighting
