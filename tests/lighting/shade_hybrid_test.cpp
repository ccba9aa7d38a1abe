// Shade's hybrid ambient occlusion through the real shared library: level counts that make no
// coarser level give the ray-traced occlusion, flat ground the doubled flat value, odd sizes and
// level counts beyond the grid stay inside it, the plain loops' bits on the bundled terrain, and
// kernel faults.
#include "float_bits.hpp"
#include "lighting/hybrid_reference.hpp"
#include "lighting/ray_sets.hpp"
#include "shade_library.hpp"

#include <hostsycl/control.hpp>

#include <gtest/gtest.h>
#include <omp.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using shade_test::Arrays;
using shade_test::library;
using shade_test::sun_and_sky;
using shade_test::terrain;

// Sun and sky with the ambient occlusion in hybrid mode, two subdivisions.
LightingParameters hybrid(int width, int height, int levels) {
    LightingParameters p = sun_and_sky(width, height);
    p.ao_enabled = 1;
    p.ao_mode = 1;
    p.ao_subdivisions = 0;  // not the hybrid mode's count
    p.hybrid_ao_subdivisions = 2;
    p.hybrid_ao_levels = levels;
    return p;
}

class ShadeHybrid : public shade_test::QueueTest {};

// One level (asked for, or all a grid one cell across holds): the full-grid ray-traced occlusion
// with the hybrid mode's directions.
TEST_F(ShadeHybrid, NoCoarserLevelGivesTheRayTracedOcclusion) {
    const struct {
        int width, height, levels;
    } cases[] = {{24, 17, 1}, {24, 17, 0}, {24, 17, -7}, {24, 17, INT_MIN}, {1, 30, 5}, {40, 1, INT_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " + std::to_string(c.levels));
        const std::vector<float> h = terrain(c.width, c.height);
        LightingParameters traced = hybrid(c.width, c.height, c.levels);
        traced.ao_mode = 0;
        traced.ao_subdivisions = 2;
        const Arrays expected = shaded(traced, h), a = shaded(hybrid(c.width, c.height, c.levels), h);
        EXPECT_EQ(float_bits(a.ambient_occlusion), float_bits(expected.ambient_occlusion));
        EXPECT_EQ(float_bits(a.color_g), float_bits(expected.color_g));
    }
}

// Flat ground at 0: the coarsest level's flat value, doubled once per level (each doubling of a
// constant rounds once), and no correction.
TEST_F(ShadeHybrid, FlatGroundGivesTheDoubledFlatValue) {
    std::int64_t sum = 0;
    const std::vector<lighting::Direction> vertices = lighting::icosphere_directions(2);
    for (const auto& v : vertices)
        if (v.z() > 0.0f && !(v.x() == 0.0f && v.y() == 0.0f)) sum += static_cast<std::int32_t>(v.z() * 262144.0f);
    const float flat = static_cast<float>(sum) * (1.5258789e-5f / static_cast<float>(vertices.size()));
    const struct {
        int width, height, levels;
    } cases[] = {{16, 16, 2}, {33, 20, 3}, {12, 12, 4}, {7, 9, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " + std::to_string(c.levels));
        const int levels = std::min(c.levels, 1 + static_cast<int>(std::log2(std::min(c.width, c.height))));
        float value = flat;
        for (int k = 1; k < levels; ++k) value = std::fma(3.0f, value + value, std::fma(9.0f, value, value)) * 0.0625f;
        const Arrays a = shaded(hybrid(c.width, c.height, c.levels),
                                std::vector<float>(static_cast<std::size_t>(c.width) * c.height, 0.0f));
        EXPECT_EQ(float_bits(a.ambient_occlusion), float_bits(std::vector<float>(a.heights.size(), value)));
        EXPECT_NEAR(value, flat, 1e-6f);
    }
}

// Odd sizes and more levels than the grid holds: every cell written, in [0, 1], and the same as
// with the level count the grid holds (whose level weight applies).
TEST_F(ShadeHybrid, OddSizesAndOversizedLevelCounts) {
    const struct {
        int width, height;
    } grids[] = {{13, 7}, {9, 9}, {2, 2}, {3, 50}, {31, 17}};
    for (const auto& g : grids) {
        const std::vector<float> h = terrain(g.width, g.height);
        const int held = 1 + static_cast<int>(std::log2(std::min(g.width, g.height)));
        const Arrays capped = shaded(hybrid(g.width, g.height, held), h);
        for (const int levels : {3, 30, INT_MAX}) {
            SCOPED_TRACE(std::to_string(g.width) + "x" + std::to_string(g.height) + ", " + std::to_string(levels));
            const Arrays a = shaded(hybrid(g.width, g.height, levels), h);
            for (float v : a.ambient_occlusion) {
                ASSERT_GE(v, 0.0f);
                ASSERT_LE(v, 1.0f);
            }
            if (levels >= held) {
                EXPECT_EQ(float_bits(a.ambient_occlusion), float_bits(capped.ambient_occlusion));
            }
        }
    }
}

// The bundled terrain (odd width) with two and three levels, the sun on: the plain loops' bits on
// one and eight threads (CTest runs this once more with OMP_NUM_THREADS=1 for the tasks' threads).
TEST_F(ShadeHybrid, MatchesThePlainLoopsOnTheBundledTerrain) {
    const int w = 403, hgt = 344;
    std::vector<float> h(static_cast<std::size_t>(w) * hgt);
    std::ifstream file(ORVO_BUNDLED_TERRAIN, std::ios::binary);
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(h.data()), static_cast<std::streamsize>(h.size() * sizeof(float))));
    for (const int levels : {2, 3}) {
        LightingParameters p = hybrid(w, hgt, levels);
        p.terrain_size = 4030.0f;
        Arrays expected(h, -9.0f);
        std::vector<lighting::reference::Normal> normals(h.size());
        std::vector<int> photons(h.size());
        lighting::reference::shade_hybrid(p, h.data(), expected.diffuse.data(), expected.ambient_occlusion.data(),
                                          expected.color_r.data(), expected.color_g.data(), expected.color_b.data(),
                                          normals.data(), photons.data());
        for (int threads : {1, 8}) {
            SCOPED_TRACE(std::to_string(levels) + " levels, " + std::to_string(threads) + " threads");
            omp_set_num_threads(threads);
            Arrays a(h, -9.0f);
            for (int slot : {shade_test::multiplier_r_slot, shade_test::multiplier_g_slot,
                             shade_test::multiplier_b_slot})
                a.missing[slot] = true;
            ASSERT_EQ(a.shade(queue, &p, nullptr), ORVO_STATUS_OK);
            EXPECT_EQ(float_bits(a.ambient_occlusion), float_bits(expected.ambient_occlusion));
            EXPECT_EQ(float_bits(a.color_r), float_bits(expected.color_r));
            EXPECT_EQ(float_bits(a.color_b), float_bits(expected.color_b));
        }
    }
}

}  // namespace
