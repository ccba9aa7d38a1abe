// One vertex displaced by three maps: which weight goes with which map, the two ways of pushing,
// the normal's length, the map borders.
#include "mesh/triplanar_displacement.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using triplanar::Vec3;

// Uniform maps of 4 × 4 cells holding 1, 2 and 4 (xy, xz, yz); a grid of 4 × 4 cells.
struct Maps {
    std::vector<float> xy = std::vector<float>(16, 1.0f), xz = std::vector<float>(16, 2.0f),
                       yz = std::vector<float>(16, 4.0f);
    triplanar::Setup setup{1.0f, 4.0f, 4.0f, 2.0f, 0.0f, 0.125f, 4, 4};

    template <bool Horizontal>
    Vec3 displace(Vec3 v, Vec3 n) const {
        return triplanar::displaced_vertex<Horizontal>(v, n, xy.data(), xz.data(), yz.data(), setup);
    }
};

void expect_vec(Vec3 got, Vec3 expected, const char* name) {
    EXPECT_FLOAT_EQ(got.x(), expected.x()) << name;
    EXPECT_FLOAT_EQ(got.y(), expected.y()) << name;
    EXPECT_FLOAT_EQ(got.z(), expected.z()) << name;
}

TEST(TriplanarDisplacement, WeightsPairWithTheirMapsAndPushAsTheVariantSays) {
    const Maps m;
    const Vec3 v(0.5f, 0.25f, 0.125f);
    // Along the normal: an x normal reads map_yz (4), y reads map_xz (2), z reads map_xy (1); d is
    // that value times 0.125, pushed along n (length counts), then scaled by (4, 4, 2).
    expect_vec(m.displace<false>(v, {1, 0, 0}), {(0.5f + 0.5f) * 4, 0.25f * 4, 0.125f * 2}, "x normal");
    expect_vec(m.displace<false>(v, {0, 1, 0}), {0.5f * 4, (0.25f + 0.25f) * 4, 0.125f * 2}, "y normal");
    expect_vec(m.displace<false>(v, {0, 0, 1}), {0.5f * 4, 0.25f * 4, (0.125f + 0.125f) * 2}, "z normal");
    expect_vec(m.displace<false>(v, {0, 0, 2}), {0.5f * 4, 0.25f * 4, (0.125f + 0.25f) * 2}, "z normal of length 2");
    // Horizontal push: only the horizontal direction counts, made unit length; the height stays.
    expect_vec(m.displace<true>(v, {2, 0, 0}), {(0.5f + 0.5f) * 4, 0.25f * 4, 0.125f * 2}, "x normal, length 2");
    expect_vec(m.displace<true>(v, {0, 0, 1}), {0.5f * 4, 0.25f * 4, 0.125f * 2}, "no horizontal part");
    // Horizontal weights are |n_k| / Σ|n|: (3, 0, 1) gives 3/4 · 4 + 1/4 · 1 = 3.25, pushed along x.
    expect_vec(m.displace<true>(v, {3, 0, 1}), {(0.5f + 3.25f * 0.125f) * 4, 0.25f * 4, 0.125f * 2}, "blend");
    // Fourth powers: (1, 1, 0) gives halves of 4 and 2 = 3, pushed by (3/8, 3/8).
    expect_vec(m.displace<false>(v, {1, 1, 0}), {(0.5f + 0.375f) * 4, (0.25f + 0.375f) * 4, 0.125f * 2}, "fourth");
    // A zero normal: all weights 0, d = bias × scale, and no movement either way.
    Maps biased;
    biased.setup.bias = 8.0f;
    expect_vec(biased.displace<false>(v, {0, 0, 0}), {2.0f, 1.0f, 0.25f}, "zero normal");
    expect_vec(biased.displace<true>(v, {0, 0, 0}), {2.0f, 1.0f, 0.25f}, "zero normal, horizontal");
}

// A map whose columns hold their index: beyond the last cell it reads the last cell; between −1
// and 0 it extrapolates from the first two; at −1 or below it reads the first cell.
TEST(TriplanarDisplacement, MapBordersClampAndExtrapolate) {
    std::vector<float> ramp(16);
    for (int i = 0; i < 16; ++i) ramp[i] = static_cast<float>(i % 4);
    EXPECT_FLOAT_EQ(triplanar::sample_map(ramp.data(), 7.5f, 1.0f, 4, 4), 3.0f);
    EXPECT_FLOAT_EQ(triplanar::sample_map(ramp.data(), -0.5f, 1.0f, 4, 4), -0.5f);
    EXPECT_FLOAT_EQ(triplanar::sample_map(ramp.data(), -3.0f, 1.0f, 4, 4), 0.0f);  // both indices 0
    EXPECT_FLOAT_EQ(triplanar::sample_map(ramp.data(), 1.25f, 9.0f, 4, 4), 1.25f);
    // x below half a map cell already extrapolates: x · 4 − 0.5 = −0.3 reads −0.3 from map_xy.
    Maps m;
    m.xy = ramp;  // its column comes from x
    const Vec3 pushed = m.displace<false>({0.05f, 0.5f, 0.5f}, {0, 0, 1});
    EXPECT_FLOAT_EQ(pushed.z(), (0.5f + (0.05f * 4.0f - 0.5f) * 0.125f) * 2.0f);
}

}  // namespace
