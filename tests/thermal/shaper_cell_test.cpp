// Per-cell arithmetic of thermal shaping: gradient measures, one shaping step, the blend.
#include "float_bits.hpp"
#include "thermal/shaper_cell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace thermal_shaper {
namespace {

// A small grid with its extent; cells default to `fill`.
struct Patch {
    int width, height;
    std::vector<float> cells;
    Patch(int w, int h, float fill = 0.0f) : width(w), height(h), cells(static_cast<std::size_t>(w * h), fill) {}
    float& at(int y, int x) { return cells[static_cast<std::size_t>(y * width + x)]; }
    Extent<2> extent() const { return Extent<2>(width, height); }
};

struct Measures {
    sycl::vec<float, 2> grad;
    float slope, drop, curvature;
};

Measures measure(Patch& p, int x, int y, float scale) {
    Measures m{};
    m.grad = gradient(x, y, p.cells.data(), p.extent(), scale, m.slope, m.drop, m.curvature);
    return m;
}

TEST(ShaperGradient, FlatGridHasNoSlopeDropOrCurvature) {
    Patch p(4, 3, 7.5f);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const Measures m = measure(p, x, y, 3.0f);
            EXPECT_EQ(m.slope, 0.0f);
            EXPECT_EQ(m.drop, 0.0f);
            EXPECT_EQ(m.curvature, 0.0f);
            EXPECT_EQ(shape_cell<false>(p.cells.data(), x, y, p.extent(), 3.0f, 1.0f, 1.0f, 0.0f, 1.0f / 3.0f), 7.5f);
        }
    }
}

TEST(ShaperGradient, RampGivesScharrSlopeAndSideDrop) {
    // Heights rise by 1 per column: gx = (3 * 2 * 2 + 10 * 2) / 32 = 1 per unit scale, gy = 0.
    Patch p(5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) p.at(y, x) = static_cast<float>(x);
    const Measures inner = measure(p, 2, 2, 2.0f);
    EXPECT_TRUE(same_bits(2.0f, inner.grad[0]));
    EXPECT_EQ(inner.grad[1], 0.0f);
    EXPECT_TRUE(same_bits(2.0f, inner.slope));
    EXPECT_TRUE(same_bits(2.0f, inner.drop));  // side drop 1 beats diagonal 0.7071 * 1, times scale 2
    EXPECT_NEAR(inner.curvature, 0.0f, 1e-6f);
    // Left edge: W repeats C, NW repeats N, SW repeats S, so the difference halves.
    const Measures edge = measure(p, 0, 2, 2.0f);
    EXPECT_TRUE(same_bits(1.0f, edge.grad[0]));
    EXPECT_EQ(edge.drop, 0.0f);  // no neighbour lies lower
}

TEST(ShaperGradient, DiagonalDropsWeighSeventyOneHundredths) {
    Patch p(3, 3, 0.0f);
    p.at(1, 1) = 1.0f;
    p.at(0, 1) = p.at(1, 0) = p.at(1, 2) = p.at(2, 1) = 0.5f;  // sides drop by 0.5, diagonals by 1
    const Measures m = measure(p, 1, 1, 1.0f);
    EXPECT_TRUE(same_bits(0.7071f, m.drop));
    EXPECT_TRUE(same_bits(1.0f - (0.14644662f * 2.0f), m.curvature));
}

TEST(ShaperGradient, CurvatureIsCentreAgainstWeightedNeighbourMean) {
    // Equal neighbours: the side and corner weights sum to 1, leaving centre minus neighbour.
    Patch even(3, 3, 0.5f);
    even.at(1, 1) = 1.0f;
    EXPECT_NEAR(measure(even, 1, 1, 2.0f).curvature, 1.0f, 1e-6f);
    // Only the corners raised: four corner weights make sqrt 2 - 1.
    Patch corners(3, 3, 0.0f);
    corners.at(0, 0) = corners.at(0, 2) = corners.at(2, 0) = corners.at(2, 2) = 1.0f;
    EXPECT_NEAR(measure(corners, 1, 1, 1.0f).curvature, -(std::sqrt(2.0f) - 1.0f), 1e-6f);
}

TEST(ShaperStep, PeakIsLoweredNeverBelowItsDrop) {
    Patch p(3, 3, 0.0f);
    p.at(1, 1) = 100.0f;  // a steep, lopsided peak: the change is limited to its drop
    p.at(1, 0) = 50.0f;
    const float k = 1.0f, ik = 1.0f;
    const float shaped = shape_cell<false>(p.cells.data(), 1, 1, p.extent(), k, 1.0f, 1000.0f, 0.0f, ik);
    Measures m = measure(p, 1, 1, k);
    EXPECT_TRUE(same_bits(100.0f - m.drop, shaped));
    EXPECT_LT(shaped, 100.0f);
}

TEST(ShaperStep, SinkIsRaisedWhateverStrengthOrMask) {
    Patch p(3, 3, 1.0f);
    p.at(1, 1) = 0.0f;  // below all eight neighbours: drop = max(0.7071 * -1, -1) = -0.7071
    const float raised = 0.7071f;
    EXPECT_TRUE(same_bits(raised, shape_cell<false>(p.cells.data(), 1, 1, p.extent(), 1.0f, 1.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(same_bits(raised, shape_cell<true>(p.cells.data(), 1, 1, p.extent(), 1.0f, 1.0f, 1.0f, 0.0f, 1.0f)));
    // A neighbour of the sink with mask 0 stays where it is.
    EXPECT_EQ(shape_cell<true>(p.cells.data(), 1, 0, p.extent(), 1.0f, 1.0f, 1.0f, 0.0f, 1.0f), 1.0f);
}

TEST(ShaperStep, MaskScalesTheChange) {
    Patch p(5, 5, 0.0f);
    p.at(2, 2) = 1.0f;
    p.at(2, 1) = 0.9f;  // a lopsided ridge: lowered by less than its drop
    p.at(2, 3) = 0.8f;
    const float full = shape_cell<false>(p.cells.data(), 2, 2, p.extent(), 1.0f, 1.0f, 0.1f, 0.0f, 1.0f);
    const float half = shape_cell<true>(p.cells.data(), 2, 2, p.extent(), 1.0f, 1.0f, 0.1f, 0.5f, 1.0f);
    ASSERT_LT(full, 1.0f);
    EXPECT_NEAR(1.0f - half, 0.5f * (1.0f - full), 1e-6f);
}

TEST(ShaperBlend, ZeroKeepsInputOneKeepsShaped) {
    EXPECT_EQ(blend_cell(5.0f, 2.0f, 0.0f, false), 2.0f);
    EXPECT_EQ(blend_cell(5.0f, 2.0f, 1.0f, false), 5.0f);
    EXPECT_EQ(blend_cell(-5.0f, 2.0f, 1.0f, true), 5.0f);
    EXPECT_EQ(blend_cell(-5.0f, 1.0f, 0.5f, true), 3.0f);
}

// ---------------------------------------------------------------------------
// The arithmetic bit for bit: every expected value below is written out in the order of
// operations of the function under test in src/thermal/shaper_cell.hpp, with each fused
// multiply-add as std::fma, on irregular values where every rounding shows.

Patch irregular_patch() {
    static const float values[20] = {0.413f, 1.927f, 0.218f, 2.761f, 1.034f, 2.113f, 0.579f, 1.381f, 0.047f, 2.659f,
                                     1.503f, 0.891f, 3.137f, 0.662f, 1.249f, 0.336f, 2.478f, 1.117f, 1.893f, 0.725f};
    Patch p(5, 4);
    p.cells.assign(values, values + 20);
    return p;
}

TEST(ShaperBits, GradientMeasuresAndShapingStep) {
    Patch p = irregular_patch();
    const float scale = 1.37f, g = 1.5f, strength = 1.21f, mask = 0.64f, ik = 1.0f / scale;
    const int cells[][2] = {{2, 1}, {3, 2}, {0, 0}, {4, 3}, {4, 1}};  // (x, y): interior, border and corner cells
    bool fusing_shown = false;  // whether splitting the final fused step would show on some cell
    for (const auto& xy : cells) {
        const int x = xy[0], y = xy[1];
        SCOPED_TRACE(::testing::Message() << "cell (" << y << ", " << x << ")");
        const int xm = x > 0 ? x - 1 : 0, xp = std::min(x + 1, p.width - 1);
        const int ym = y > 0 ? y - 1 : 0, yp = std::min(y + 1, p.height - 1);
        const float nw = p.at(ym, xm), n = p.at(ym, x), ne = p.at(ym, xp);
        const float w = p.at(y, xm), c = p.at(y, x), e = p.at(y, xp);
        const float sw = p.at(yp, xm), s = p.at(yp, x), se = p.at(yp, xp);
        const float gx = (3.0f * ((ne + se) - (nw + sw)) + 10.0f * (e - w)) * (scale / 32.0f);
        const float gy = (3.0f * ((sw + se) - (nw + ne)) + 10.0f * (s - n)) * (scale / 32.0f);
        const float slope = std::sqrt(gx * gx + gy * gy);
        const float curvature = (c - (0.14644662f * (n + w + s + e) + 0.10355339f * (nw + ne + sw + se))) * scale;
        const float drop = std::max(0.7071f * std::max({c - nw, c - ne, c - sw, c - se}),
                                    std::max({c - n, c - w, c - e, c - s})) *
                           scale;
        const Measures m = measure(p, x, y, scale);
        EXPECT_TRUE(same_bits(gx, m.grad[0]));
        EXPECT_TRUE(same_bits(gy, m.grad[1]));
        EXPECT_TRUE(same_bits(slope, m.slope));
        EXPECT_TRUE(same_bits(curvature, m.curvature));
        EXPECT_TRUE(same_bits(drop, m.drop));

        const float falloff = slope > 0.0f ? 1.0f - 1.0f / (1.0f + std::pow(0.1f * slope, 0.7071f)) : 0.0f;
        const float change = falloff * std::min(-(g * curvature + slope), 0.0f) * strength;
        fusing_shown = fusing_shown || fusing_shows(std::max(change, -drop), ik, c);
        EXPECT_TRUE(same_bits(std::fma(std::max(change, -drop), ik, c),
                              shape_cell<false>(p.cells.data(), x, y, p.extent(), scale, g, strength, 0.0f, ik)));
        EXPECT_TRUE(same_bits(std::fma(std::max(change * mask, -drop), ik, c),
                              shape_cell<true>(p.cells.data(), x, y, p.extent(), scale, g, strength, mask, ik)));
    }
    EXPECT_TRUE(fusing_shown);
}

TEST(ShaperBits, RebuildAndBlendAreSingleFusedSteps) {
    const float sum = 27.318f, detail = -0.4137f, detail_scale = 1.173f;
    EXPECT_TRUE(same_bits(std::fma(sum, 0.0625f, detail_scale * detail), rebuild_cell(sum, detail, detail_scale)));
    // The doubling sum times 1/16 is exact, so fusing does not show in the rebuild; it does in the blend.
    const float shaped = 3.9173f, input = 1.2281f, blend = 0.6719f;
    ASSERT_TRUE(fusing_shows(shaped - input, blend, input));
    EXPECT_TRUE(same_bits(std::fma(shaped - input, blend, input), blend_cell(shaped, input, blend, false)));
    EXPECT_TRUE(same_bits(std::fma(shaped - input, blend, input), blend_cell(-shaped, input, blend, true)));
}

}  // namespace
}  // namespace thermal_shaper
