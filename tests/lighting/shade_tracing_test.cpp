// Shade's sun visibility and ambient occlusion through the real shared library: shadows of a
// lone peak on both axes, flat-ground occlusion from the directions, the seam, vertical and
// broken suns, grids that are not square (alone and against the square they are cut from), the
// tracers' refusals and failures, and the plain loops' bits on the bundled terrain.
#include "float_bits.hpp"
#include "lighting/lighting_reference.hpp"
#include "lighting/ray_sets.hpp"
#include "shade_library.hpp"

#include <hostsycl/control.hpp>

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using shade_test::Arrays;
using shade_test::library;
using shade_test::recorded;
using shade_test::sun_and_sky;
using shade_test::terrain;
using enum shade_test::Slot;
namespace control = hostsycl::control;

LightingParameters with_sun(int width, int height, float dx, float dy, float dz, int mode = 0) {
    LightingParameters p = sun_and_sky(width, height);
    p.sun_direction[0] = dx;
    p.sun_direction[1] = dy;
    p.sun_direction[2] = dz;
    p.sun_disk_mode = mode;
    p.sun_angular_size = 0.5f;
    p.shadows_enabled = 1;
    return p;
}

class ShadeTracing : public shade_test::QueueTest {};

// A column of height 10 on flat ground, the sun at a slope of 2 (one unit of terrain per cell):
// the horizon drops 2 per cell, so the 5 cells behind the column, away from the sun, are dark
// (the fifth sees a horizon equal to the ground, which is not lit) and every other cell is lit.
// On square grids and on grids longer along either axis, in all four directions.
TEST_F(ShadeTracing, ALonePeakShadowsTheCellsBehindIt) {
    const struct {
        int width, height;
    } grids[] = {{32, 32}, {48, 20}, {20, 48}};
    const struct {
        int dx, dy;
    } suns[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& g : grids)
        for (const auto& s : suns) {
            SCOPED_TRACE(std::to_string(g.width) + "x" + std::to_string(g.height) + " sun " + std::to_string(s.dx) +
                         "," + std::to_string(s.dy));
            const int px = g.width / 2, py = g.height / 2;
            std::vector<float> h(static_cast<std::size_t>(g.width) * g.height, 0.0f);
            h[static_cast<std::size_t>(py) * g.width + px] = 10.0f;
            const Arrays a = shaded(with_sun(g.width, g.height, static_cast<float>(s.dx), static_cast<float>(s.dy), 2.0f),
                                    h);
            std::vector<float> expected(h.size(), 1.0f);
            for (int j = 1; j <= 5; ++j)
                expected[static_cast<std::size_t>(py - j * s.dy) * g.width + (px - j * s.dx)] = 0.0f;
            EXPECT_EQ(float_bits(a.sun_visibility), float_bits(expected));
        }
}

// Flat ground: lit from any height above the horizon, dark at or below it; a sun straight up
// lights every cell whatever stands on it, straight down or broken none.
TEST_F(ShadeTracing, FlatGroundAndDegenerateSuns) {
    const struct {
        const char* name;
        float dx, dy, dz;
        bool peak;
        float visibility;
    } cases[] = {{"above", 0.3f, 0.7f, 0.05f, false, 1.0f}, {"horizontal", 0.3f, 0.7f, 0.0f, false, 0.0f},
                 {"below", -0.6f, 0.2f, -0.3f, false, 0.0f}, {"zenith", 0.0f, 0.0f, 1.0f, true, 1.0f},
                 {"nadir", 0.0f, 0.0f, -1.0f, false, 0.0f},  {"NaN", NAN, 0.2f, 0.9f, false, 0.0f},
                 {"infinite", 0.2f, INFINITY, 0.9f, false, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> h(24 * 17, 1.0f);
        if (c.peak) h[5 * 24 + 7] = 50.0f;
        const Arrays a = shaded(with_sun(24, 17, c.dx, c.dy, c.dz), h);
        EXPECT_EQ(float_bits(a.sun_visibility), float_bits(std::vector<float>(h.size(), c.visibility)));
    }
}

// A wall along the last column, the sun low and diagonal from the first: lines cross the wall and
// wrap to the first column, where the horizon starts afresh, so nothing beyond the seam is shaded.
TEST_F(ShadeTracing, ShadowsDoNotCrossTheSeam) {
    for (const auto& size : {std::pair{16, 16}, std::pair{24, 12}}) {
        const auto [w, hgt] = size;
        std::vector<float> h(static_cast<std::size_t>(w) * hgt, 0.0f);
        for (int y = 0; y < hgt; ++y) h[static_cast<std::size_t>(y) * w + (w - 1)] = 100.0f;
        const Arrays a = shaded(with_sun(w, hgt, -0.5f, 1.0f, 0.3f), h);
        EXPECT_EQ(float_bits(a.sun_visibility), float_bits(std::vector<float>(h.size(), 1.0f)));
    }
}

// A grid longer along one axis shades like the square grid it is cut from when the sun runs along
// that axis: each line keeps to its own row (column), so the cells the grids share agree bit for
// bit, save the last row (column), whose bilinear lookup clamps at the oblong grid's own edge.
TEST_F(ShadeTracing, AnOblongGridShadesLikeTheSquareItIsCutFrom) {
    const struct {
        int width, height;
        float dx, dy;
    } cases[] = {{48, 20, 1.0f, 0.0f}, {48, 20, -1.0f, 0.0f}, {20, 48, 0.0f, 1.0f}, {20, 48, 0.0f, -1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " sun " + std::to_string(c.dx) +
                     "," + std::to_string(c.dy));
        const int side = std::max(c.width, c.height);
        const std::vector<float> square_heights = terrain(side, side);
        std::vector<float> oblong_heights;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) oblong_heights.push_back(square_heights[y * side + x]);
        // Eight samples with offsets across the cell, so that the lookups interpolate across rows.
        const Arrays square = shaded(with_sun(side, side, c.dx, c.dy, 0.35f, -8), square_heights);
        const Arrays oblong = shaded(with_sun(c.width, c.height, c.dx, c.dy, 0.35f, -8), oblong_heights);
        int partial = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const float v = oblong.sun_visibility[y * c.width + x];
                partial += v > 0.0f && v < 1.0f;
                if ((c.dx != 0.0f && y == c.height - 1) || (c.dy != 0.0f && x == c.width - 1)) continue;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(v), std::bit_cast<std::uint32_t>(square.sun_visibility[y * side + x]))
                    << "row " << y << ", column " << x;
            }
        EXPECT_GT(partial, 0);  // the samples disagree somewhere: the lookups between rows count
    }
}

// Every visibility is a multiple of 1/n in [0, 1]; the disk modes and both fixed patterns.
TEST_F(ShadeTracing, VisibilityIsAShareOfTheSamples) {
    const std::vector<float> h = terrain(40, 33);
    for (const int mode : {-8, -4, 1, 4}) {
        SCOPED_TRACE(mode);
        const Arrays a = shaded(with_sun(40, 33, 0.6f, -0.5f, 0.45f, mode), h);
        const float n = static_cast<float>(lighting::sun_sample_count_of(mode));
        int partial = 0;
        for (float v : a.sun_visibility) {
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            const float count = std::nearbyint(v * n);
            ASSERT_EQ(v, count * (1.0f / n)) << v;
            partial += v > 0.0f && v < 1.0f;
        }
        if (n > 1) {
            EXPECT_GT(partial, 0);  // the samples do not all agree at the shadows' edges
        }
    }
}

// Flat open ground with upward normals: every cell receives the truncated vertical component of
// each direction above the horizontal, over all vertices. From six subdivisions on a cell's sum
// passes 2^31. Grids longer along either axis give the same value in every cell.
TEST_F(ShadeTracing, FlatGroundOcclusionFollowsFromTheDirections) {
    for (int s = 0; s <= 6; ++s) {
        const std::vector<lighting::Direction> vertices = lighting::icosphere_directions(s);
        std::int64_t sum = 0;
        for (const auto& v : vertices)
            if (v.z() > 0.0f && !(v.x() == 0.0f && v.y() == 0.0f)) sum += static_cast<std::int32_t>(v.z() * 262144.0f);
        const float value = static_cast<float>(sum) * (1.5258789e-5f / static_cast<float>(vertices.size()));
        for (const auto& size : {std::pair{12, 12}, std::pair{15, 9}, std::pair{9, 15}}) {
            SCOPED_TRACE(std::to_string(s) + " subdivisions, " + std::to_string(size.first) + "x" +
                         std::to_string(size.second));
            LightingParameters p = sun_and_sky(size.first, size.second);
            p.ao_enabled = 1;
            p.ao_subdivisions = s;
            const Arrays a = shaded(p, std::vector<float>(static_cast<std::size_t>(size.first) * size.second, 2.0f));
            EXPECT_EQ(float_bits(a.ambient_occlusion), float_bits(std::vector<float>(a.heights.size(), value)));
            if (s == 0) {
                EXPECT_NEAR(value, 0.965f, 0.01f);
            }
            if (s == 6) {
                EXPECT_NEAR(value, 1.0f, 0.01f);
            }
        }
    }
}

// A pit: its floor sees only the directions that clear the rim.
TEST_F(ShadeTracing, APitFloorIsOccluded) {
    std::vector<float> h(21 * 21, 10.0f);
    for (int y = 8; y <= 12; ++y)
        for (int x = 8; x <= 12; ++x) h[y * 21 + x] = 0.0f;
    LightingParameters p = sun_and_sky(21, 21);
    p.ao_enabled = 1;
    p.ao_subdivisions = 3;
    const Arrays a = shaded(p, h);
    EXPECT_LT(a.ambient_occlusion[10 * 21 + 10], 0.5f * a.ambient_occlusion[2 * 21 + 2]);
}

// The bundled terrain with every tracer on: the plain loops' bits on one and eight threads (CTest
// runs this once more with OMP_NUM_THREADS=1 for the tasks' own threads); the occlusion does not
// depend on the shadows.
TEST_F(ShadeTracing, MatchesThePlainLoopsOnTheBundledTerrain) {
    const int w = 403, hgt = 344;
    std::vector<float> h(static_cast<std::size_t>(w) * hgt);
    std::ifstream file(ORVO_BUNDLED_TERRAIN, std::ios::binary);
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(h.data()), static_cast<std::streamsize>(h.size() * sizeof(float))));
    LightingParameters p = with_sun(w, hgt, 0.55f, -0.35f, 0.45f, 2);
    p.terrain_size = 4030.0f;
    p.height_scale = 1.0f;
    p.ao_enabled = 1;
    p.ao_subdivisions = 2;

    Arrays expected(h, -9.0f);
    std::vector<lighting::reference::Normal> normals(h.size());
    std::vector<int> photons(h.size());
    lighting::reference::shade_traced(p, h.data(), expected.diffuse.data(), expected.sun_visibility.data(),
                                      expected.ambient_occlusion.data(), expected.color_r.data(),
                                      expected.color_g.data(), expected.color_b.data(), nullptr, nullptr, nullptr,
                                      normals.data(), photons.data());
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        omp_set_num_threads(threads);
        Arrays a(h, -9.0f);
        a.missing[multiplier_r_slot] = a.missing[multiplier_g_slot] = a.missing[multiplier_b_slot] = true;
        ASSERT_EQ(a.shade(queue, &p, nullptr), ORVO_STATUS_OK);
        EXPECT_EQ(float_bits(a.sun_visibility), float_bits(expected.sun_visibility));
        EXPECT_EQ(float_bits(a.ambient_occlusion), float_bits(expected.ambient_occlusion));
        EXPECT_EQ(float_bits(a.color_r), float_bits(expected.color_r));
        EXPECT_EQ(float_bits(a.color_b), float_bits(expected.color_b));
    }
    p.shadows_enabled = 0;
    const Arrays unshadowed = shaded(p, h);
    EXPECT_EQ(float_bits(unshadowed.ambient_occlusion), float_bits(expected.ambient_occlusion));
}

// Refused before any callback: more sun-disk rings than the sample buffers hold, an axis whose
// fixed-point period leaves 32 bits (only where a tracer runs).
TEST_F(ShadeTracing, RefusesWhatTheTracersCannotHold) {
    const struct {
        const char* name;
        int width, height, mode, shadows, ao;
        ExportStatus status;
    } cases[] = {{"18 rings", 8, 8, 18, 1, 0, ORVO_STATUS_FAILURE},
                 {"18 rings, no shadows", 8, 8, 18, 0, 0, ORVO_STATUS_OK},
                 {"wide, shadows", 32768, 1, 0, 1, 0, ORVO_STATUS_FAILURE},
                 {"tall, occlusion", 1, 32768, 0, 0, 1, ORVO_STATUS_FAILURE},
                 {"tall, no tracer", 1, 32768, 0, 0, 0, ORVO_STATUS_OK},
                 {"widest that fits", 32767, 1, 0, 1, 1, ORVO_STATUS_OK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorded().clear();
        LightingParameters p = with_sun(c.width, c.height, 0.5f, 0.2f, 0.7f, c.mode);
        p.shadows_enabled = c.shadows;
        p.ao_enabled = c.ao;
        p.ao_subdivisions = 0;
        Arrays a(std::vector<float>(static_cast<std::size_t>(c.width) * c.height, 1.0f), -9.0f);
        EXPECT_EQ(a.shade(queue, &p, &callbacks), c.status);
        if (c.status != ORVO_STATUS_OK) {
            EXPECT_TRUE(recorded().empty());
            EXPECT_EQ(a.sun_visibility[0], -9.0f);
        }
    }
}

}  // namespace
