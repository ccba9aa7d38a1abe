// The composed light of Shade through the real shared library: the composition's cases bit for
// bit against its formula written out here, and whole calls against the plain loops.
#include "shade_library.hpp"

#include "lighting/lighting_reference.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include <gtest/gtest.h>
#include <omp.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using shade_test::Arrays;
using shade_test::library;
using shade_test::sun_and_sky;
using shade_test::terrain;

namespace control = hostsycl::control;
using enum shade_test::Slot;

// Quiet NaN fills the layers the formula must not read, so any value that leaks into a result
// shows up as a mismatch in the bit comparison.
const float nan = std::numeric_limits<float>::quiet_NaN();

// Comparing bit patterns instead of float values makes -0 differ from +0, and lets NaN results be
// compared at all.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// One channel as composed: t = sun x direct, s = sky x ambient + t in one rounding, times m;
// the light colours are the colours times (intensity x the light's intensity).
float composed(const LightingParameters& p, int channel, float diffuse, float visibility, float occlusion, float m) {
    // Composes one channel. Example: with sun on, shadows off, sky on and occlusion off, shadow
    // and ambient are both 1. With sun_light 2, diffuse 0.5, sky_light 0.25 and m 2: t is 1, the
    // fma gives 1.25, and the result is 2.5.
    const bool sun = p.sun_enabled != 0, sky = p.sky_enabled != 0;
    // With the sun off, shadow is 0 whatever the flags say. Visibility is read only when the sun
    // and shadows are both on.
    const float shadow = !sun ? 0.0f : (p.shadows_enabled != 0 ? visibility : 1.0f);
    // With the sun off, diffuse is replaced by 1 and multiplied by a shadow of 0. A NaN diffuse
    // therefore never reaches the result.
    const float direct = (sun ? diffuse : 1.0f) * shadow;
    const float ambient = !sky ? 0.0f : (p.ao_enabled != 0 ? occlusion : 1.0f);
    // The two intensities are multiplied first. That grouping decides the rounded bits, so it has
    // to match the library's.
    const float sun_light = p.sun_color[channel] * (p.intensity * p.sun_intensity);
    const float sky_light = p.sky_color[channel] * (p.intensity * p.sky_intensity);
    const float t = sun_light * direct;
    // fma rounds once. A separate multiply and add can differ from it in the last bit.
    return std::fma(sky_light, ambient, t) * m;
}

// Gives n evenly spaced values from `from` to `to`, both ends included. It needs n of at least 2.
// Example: ramp(3, 0, 1) is 0, 0.5, 1.
std::vector<float> ramp(std::size_t n, float from, float to) {
    std::vector<float> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(from + (to - from) * static_cast<float>(i) / (n - 1));
    return v;
}

class ShadeCompose : public shade_test::QueueTest {};

TEST_F(ShadeCompose, ComposesTheLayersByTheirFormula) {
    // A 9 x 7 grid has 63 cells.
    constexpr int w = 9, h = 7;
    constexpr std::size_t n = w * h;
    struct Case {
        const char* name;
        std::function<void(LightingParameters&, Arrays&)> setup;
        // An optional extra check run on each cell after the formula check. A null entry skips it.
        std::function<void(const Arrays&, std::size_t)> check;  // beyond the formula
    };
    const auto flags = [](LightingParameters& p, int sun, int shadows, int sky, int ao) {
        p.sun_enabled = sun;
        p.shadows_enabled = shadows;
        p.sky_enabled = sky;
        p.ao_enabled = ao;
    };
    const Case cases[] = {
        {"sun and sky off: black, no layer read",
         [&](LightingParameters& p, Arrays& a) {
             flags(p, 0, 1, 0, 1);
             // Layers marked missing have nothing the call could read. These cases show that
             // disabled layers are never touched.
             a.missing[diffuse_slot] = a.missing[sun_visibility_slot] = a.missing[ambient_occlusion_slot] = true;
             // With all three multipliers missing, output_multiplier applies (see per_cell below).
             a.missing[multiplier_r_slot] = a.missing[multiplier_g_slot] = a.missing[multiplier_b_slot] = true;
         },
         [](const Arrays& a, std::size_t i) {
             EXPECT_EQ(a.color_r[i], 0.0f);
             EXPECT_EQ(a.color_g[i], 0.0f);
             EXPECT_EQ(a.color_b[i], 0.0f);
         }},
        {"sun without shadows or sky",
         [&](LightingParameters& p, Arrays& a) {
             flags(p, 1, 0, 0, 0);
             a.missing[sun_visibility_slot] = a.missing[ambient_occlusion_slot] = true;
             a.missing[multiplier_r_slot] = a.missing[multiplier_g_slot] = a.missing[multiplier_b_slot] = true;
         },
         nullptr},
        {"sky without occlusion: the sky light everywhere",
         [&](LightingParameters& p, Arrays& a) {
             flags(p, 0, 0, 1, 0);
             a.missing[diffuse_slot] = a.missing[sun_visibility_slot] = a.missing[ambient_occlusion_slot] = true;
             a.missing[multiplier_r_slot] = a.missing[multiplier_g_slot] = a.missing[multiplier_b_slot] = true;
         },
         [](const Arrays& a, std::size_t i) { EXPECT_EQ(a.color_g[i], a.color_g[0]); }},
        {"per-cell multipliers override an output multiplier of 0",
         [&](LightingParameters& p, Arrays& a) {
             flags(p, 1, 0, 1, 0);
             // An output multiplier of 0 would make the image black. The red ramp from 0.5 to 1.5
             // must win, which keeps red positive.
             p.output_multiplier = 0.0f;
             a.multiplier_r = ramp(n, 0.5f, 1.5f);
             a.multiplier_g = ramp(n, 2.0f, 0.0f);
             a.multiplier_b = ramp(n, 1.0f, 1.0f);
         },
         [](const Arrays& a, std::size_t i) { EXPECT_GT(a.color_r[i], 0.0f); }},
        {"two multiplier grids: the given ones are not read",
         [&](LightingParameters& p, Arrays& a) {
             flags(p, 1, 0, 1, 0);
             // The two given grids are NaN and the third is missing. The call must fall back to
             // output_multiplier and read neither grid, so no colour becomes NaN.
             a.multiplier_r.assign(n, nan);
             a.multiplier_b.assign(n, nan);
             a.missing[multiplier_g_slot] = true;
         },
         [](const Arrays& a, std::size_t i) { EXPECT_FALSE(std::isnan(a.color_r[i]) || std::isnan(a.color_b[i])); }},
        {"diffuse 2 and a negative multiplier pass unclamped",
         [&](LightingParameters& p, Arrays& a) {
             flags(p, 1, 0, 0, 0);
             // A vertical sun of length 2 over flat ground gives diffuse 2. Neither diffuse nor
             // the -1.5 red multiplier is clamped, so red comes out negative.
             p.sun_direction[0] = p.sun_direction[1] = 0.0f;
             p.sun_direction[2] = 2.0f;
             a.heights.assign(n, 3.0f);
             a.multiplier_r.assign(n, -1.5f);
             a.multiplier_g.assign(n, 4.0f);
             a.multiplier_b.assign(n, 1.0f);
         },
         [](const Arrays& a, std::size_t i) {
             EXPECT_EQ(a.diffuse[i], 2.0f);
             EXPECT_LT(a.color_r[i], 0.0f);
             EXPECT_GT(a.color_g[i], 1.0f);
         }},
        {"occlusion kept from the host enters the composition",
         [&](LightingParameters& p, Arrays& a) {
             flags(p, 1, 0, 1, 1);
             // The host's occlusion, ramping from -0.5 to 1.5, must come back unchanged and be the
             // value the composition uses.
             p.keep_given_ao = 1;
             a.ambient_occlusion = ramp(n, -0.5f, 1.5f);
             a.missing[multiplier_r_slot] = true;
         },
         [](const Arrays& a, std::size_t i) { EXPECT_EQ(a.ambient_occlusion[i], ramp(n, -0.5f, 1.5f)[i]); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LightingParameters p = sun_and_sky(w, h);
        Arrays a(terrain(w, h), nan);
        c.setup(p, a);
        ASSERT_EQ(a.shade(queue, &p, nullptr), ORVO_STATUS_OK);
        // Per-cell multipliers apply only when all three grids are present. Otherwise the single
        // output_multiplier is used, as the two-grid case requires.
        const bool per_cell =
            !a.missing[multiplier_r_slot] && !a.missing[multiplier_g_slot] && !a.missing[multiplier_b_slot];
        const float* out[3] = {a.color_r.data(), a.color_g.data(), a.color_b.data()};
        const float* m[3] = {a.multiplier_r.data(), a.multiplier_g.data(), a.multiplier_b.data()};
        for (std::size_t i = 0; i < n; ++i) {
            for (int channel = 0; channel < 3; ++channel) {
                const float multiplier = per_cell ? m[channel][i] : p.output_multiplier;
                // Visibility stays NaN because no case enables both sun and shadows. The one case
                // with shadows on has the sun off, where shadow is 0 without a read.
                const float d = p.sun_enabled ? a.diffuse[i] : nan, v = nan;
                const float ao = p.sky_enabled && p.ao_enabled ? a.ambient_occlusion[i] : nan;
                // The expected value is built from the call's own diffuse and occlusion outputs.
                // Only the composition step is checked here.
                ASSERT_EQ(bits(out[channel][i]), bits(composed(p, channel, d, v, ao, multiplier)))
                    << "cell " << i << " channel " << channel;
            }
            if (c.check) c.check(a, i);
        }
    }
}

struct Shaded {
    std::vector<float> diffuse, r, g, b;
};

// The same grid is given for all three multipliers, so the per-cell path is always taken.
Shaded shade_on(QueueHandle queue, const LightingParameters& p, const std::vector<float>& heights,
                const std::vector<float>& occlusion, const std::vector<float>& multiplier) {
    Arrays a(heights, nan);
    a.ambient_occlusion = occlusion;
    a.multiplier_r = a.multiplier_g = a.multiplier_b = multiplier;
    EXPECT_EQ(a.shade(queue, &p, nullptr), ORVO_STATUS_OK);
    return {a.diffuse, a.color_r, a.color_g, a.color_b};
}

Shaded shade_by_plain_loops(const LightingParameters& p, const std::vector<float>& heights,
                            const std::vector<float>& occlusion, const std::vector<float>& multiplier) {
    const std::size_t n = heights.size();
    // Diffuse starts as NaN. The colours are filled by the reference.
    Shaded s{std::vector<float>(n, nan), std::vector<float>(n), std::vector<float>(n), std::vector<float>(n)};
    std::vector<lighting::reference::Normal> normals(n);
    std::vector<int> photons(n);
    // Visibility is passed as null. The normals and photon buffers are scratch space for the
    // reference loops.
    lighting::reference::shade(p, heights.data(), s.diffuse.data(), nullptr, occlusion.data(), s.r.data(),
                               s.g.data(), s.b.data(), multiplier.data(), multiplier.data(), multiplier.data(),
                               normals.data(), photons.data());
    return s;
}

// Compares every layer bit for bit, which includes NaN payloads and signed zeros.
void expect_same(const Shaded& a, const Shaded& b) {
    const auto all_bits = [](const std::vector<float>& v) {
        std::vector<std::uint32_t> out;
        for (float x : v) out.push_back(bits(x));
        return out;
    };
    EXPECT_EQ(all_bits(a.diffuse), all_bits(b.diffuse));
    EXPECT_EQ(all_bits(a.r), all_bits(b.r));
    EXPECT_EQ(all_bits(a.g), all_bits(b.g));
    EXPECT_EQ(all_bits(a.b), all_bits(b.b));
}

// A grid large enough for a parallel team (rows and cells), not square: the kernels give the plain
// loops' bits on one and eight threads and on a graphics processor (one work item per cell). The
// team size set here reaches the kernels submitted from this thread; CTest runs this test once
// more with OMP_NUM_THREADS=1, which also reaches the surface task's own thread.
TEST_F(ShadeCompose, MatchesThePlainLoopsOnAnyTeamAndDevice) {
    // A 230 x 300 grid of 69000 cells, long in one direction.
    LightingParameters p = sun_and_sky(230, 300);
    p.ao_enabled = 1;
    // Keeping the given occlusion makes both sides use the same ramp rather than each computing
    // its own.
    p.keep_given_ao = 1;
    const std::vector<float> heights = terrain(230, 300);
    const std::vector<float> occlusion = ramp(heights.size(), 0.2f, 1.0f);
    const std::vector<float> multiplier = ramp(heights.size(), 1.3f, 0.4f);
    const Shaded expected = shade_by_plain_loops(p, heights, occlusion, multiplier);
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        // The team size applies to the parallel regions this thread starts from here on.
        omp_set_num_threads(threads);
        expect_same(shade_on(queue, p, heights, occlusion, multiplier), expected);
    }
    SCOPED_TRACE("graphics processor");
    // Sets up the simulated host and CUDA devices, then takes the first graphics device, with an
    // in-order queue like the fixture's.
    control::set_devices({control::host_device_config(), control::cuda_gpu_config()});
    sycl::queue gpu(sycl::device::get_devices(sycl::info::device_type::gpu).at(0), sycl::property::queue::in_order{});
    expect_same(shade_on(&gpu, p, heights, occlusion, multiplier), expected);
}

}  // namespace
