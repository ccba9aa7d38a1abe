// Per-cell arithmetic of the weathering iterations and of the level rebuild.
#include "thermal/thermal_cell.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using thermal::index_t;

// A small grid read through the same callable form the kernels use.
struct Grid {
    index_t rows, columns;
    std::vector<float> v;
    Grid(index_t r, index_t c, float value = 0.0f) : rows(r), columns(c), v(static_cast<std::size_t>(r * c), value) {}
    float& at(index_t y, index_t x) { return v[static_cast<std::size_t>(y * columns + x)]; }
    float operator()(index_t y, index_t x) const { return v[static_cast<std::size_t>(y * columns + x)]; }
};

thermal::SlopeCurvature slope_at(const Grid& g, index_t y, index_t x) {
    return thermal::slope_and_curvature(thermal::read_neighbourhood(g, y, x, g.rows, g.columns));
}

TEST(ThermalCell, SingleRaisedCellShedsInEightWeightedParts) {
    Grid h(5, 5);
    h.at(2, 2) = 1.0f;
    const auto sc = slope_at(h, 2, 2);
    EXPECT_EQ(sc.gx, 0.0f);
    EXPECT_EQ(sc.gy, 0.0f);
    EXPECT_FLOAT_EQ(sc.slope, 0.7f) << "steepest drop 1 (axial) times 0.7";
    EXPECT_FLOAT_EQ(sc.curvature, 1.0f);

    const float d = thermal::outflow(h, 2, 2, 5, 5, sc.slope, 0.5f);
    EXPECT_FLOAT_EQ(d, 4.0f + 4.0f * 0.7071f);
    EXPECT_EQ(thermal::outflow(h, 2, 2, 5, 5, sc.slope, 0.7f), 0.0f) << "slope not above the talus drop";

    // Every neighbour of the raised cell receives its weighted share of min(loose, D).
    Grid slope(5, 5, 0.0f), loose(5, 5, 0.0f), out(5, 5, 0.0f);
    slope.at(2, 2) = sc.slope;
    loose.at(2, 2) = 2.0f;
    out.at(2, 2) = d;
    float received = 0.0f;
    for (index_t y = 1; y <= 3; ++y)
        for (index_t x = 1; x <= 3; ++x) {
            if (y == 2 && x == 2) continue;
            const float in = thermal::inflow(h, slope, loose, out, y, x, 5, 5, 0.5f);
            const float weight = (y == 2 || x == 2) ? 1.0f : 0.7071f;
            EXPECT_FLOAT_EQ(in, weight * 2.0f / d);
            received += in;
        }
    EXPECT_NEAR(received, 2.0f, 1e-5f) << "the shed material min(loose, D) is shared out whole";
    EXPECT_EQ(thermal::inflow(h, slope, loose, out, 2, 2, 5, 5, 0.5f), 0.0f);
    EXPECT_EQ(thermal::inflow(h, slope, loose, out, 0, 2, 5, 5, 0.5f), 0.0f) << "the border ring receives nothing";

    // Height and loose of the raised cell fall by the rate times what it shed.
    const auto t = thermal::transfer(1.0f, 2.0f, thermal::shed(2.0f, d), 0.0f, 1.0f, thermal::transfer_rate);
    EXPECT_FLOAT_EQ(t.height, 1.0f - 0.2f * 2.0f);
    EXPECT_FLOAT_EQ(t.loose, 2.0f - 0.2f * 2.0f);
}

TEST(ThermalCell, NeighbourhoodClampsAtTheBordersOfANonSquareGrid) {
    Grid h(3, 6);
    for (index_t y = 0; y < 3; ++y)
        for (index_t x = 0; x < 6; ++x) h.at(y, x) = static_cast<float>(10 * y + x);
    const auto n = thermal::read_neighbourhood(h, 2, 5, 3, 6);
    EXPECT_EQ(n.s, h(2, 5));
    EXPECT_EQ(n.e, h(2, 5));
    EXPECT_EQ(n.nw, h(1, 4));
    EXPECT_EQ(n.se, h(2, 5));
    // A plane rising 1 per column and 10 per row: the gradient points east and south.
    const auto sc = slope_at(h, 1, 2);
    EXPECT_FLOAT_EQ(sc.gx, 1.0f);
    EXPECT_FLOAT_EQ(sc.gy, 10.0f);
    EXPECT_FLOAT_EQ(sc.slope, std::sqrt(101.0f));
    EXPECT_FLOAT_EQ(sc.curvature, 0.0f);
    // In-grid neighbours only: the corner cell has three.
    Grid peak(3, 3);
    peak.at(0, 0) = 1.0f;
    EXPECT_FLOAT_EQ(thermal::outflow(peak, 0, 0, 3, 3, 1.0f, 0.0f), 2.0f + 0.7071f);
}

thermal::Weathering weathering_for(float d, float inverse_scale = 1.0f) {
    thermal::Parameters p{};
    p.width = 1;
    p.world_size = 1.0f / inverse_scale;
    p.height_scale = 1.0f;
    p.talus_angle = 30.0f;
    p.weathering_character = d;
    p.weathering_rate = 1.0f;
    return thermal::level_weathering(p, 1);
}

TEST(ThermalCell, WeatheringCharacterShapesTheErodibility) {
    const float R = thermal::weathering_factor;
    const auto w0 = weathering_for(0.0f);
    EXPECT_FLOAT_EQ(w0.talus, static_cast<float>(std::atan(30.0 / 180.0 * 3.141592653589793)));
    // d = 0: uniform over every cell steeper than the talus.
    EXPECT_FLOAT_EQ(thermal::weathered_amount(w0, R, 2.0f, 0.5f, 0.0f), R);
    EXPECT_FLOAT_EQ(thermal::weathered_amount(w0, R, 3.0f, -0.5f, 0.0f), R);
    EXPECT_EQ(thermal::weathered_amount(w0, R, w0.talus, 0.0f, 0.0f), 0.0f) << "not steeper than the talus";
    // d = 0.25: proportional to the world slope.
    const auto w1 = weathering_for(0.25f);
    EXPECT_NEAR(thermal::weathered_amount(w1, R, 2.0f, 0.5f, 0.0f), R * 2.0f, 1e-6f);
    // d = 1: only convex cells, in proportion to 1.6 s' (1 + 20 k').
    const auto w2 = weathering_for(1.0f);
    EXPECT_EQ(thermal::weathered_amount(w2, R, 2.0f, -0.1f, 0.0f), 0.0f);
    EXPECT_NEAR(thermal::weathered_amount(w2, R, 2.0f, 0.1f, 0.0f), R * 1.6f * 2.0f * 3.0f, 1e-6f);
    // The amount never exceeds b s'.
    EXPECT_FLOAT_EQ(thermal::weathered_amount(w2, 1.0f, 2.0f, 10.0f, 0.0f), 2.0f);
    // The slope is compared in world units: with b = 2, a slope of 0.9 is s' = 0.45 < c.
    const auto w3 = weathering_for(0.0f, 0.5f);
    EXPECT_EQ(thermal::weathered_amount(w3, R, 0.9f, 0.0f, 0.0f), 0.0f);
    EXPECT_GT(thermal::weathered_amount(w3, R, 1.0f, 0.0f, 0.0f), 0.0f);
}

TEST(ThermalCell, LooseMaterialShieldsTheRock) {
    const auto w = weathering_for(0.0f, 2.0f);  // b = 0.5
    const float bare = thermal::weathered_amount(w, thermal::weathering_factor, 2.0f, 0.0f, 0.0f);
    EXPECT_GT(bare, 0.0f);
    EXPECT_FLOAT_EQ(thermal::weathered_amount(w, thermal::weathering_factor, 2.0f, 0.0f, 1.0f), bare * 0.7f);
    // 1 / 0.15 cell scales of loose material stop it.
    EXPECT_EQ(thermal::weathered_amount(w, thermal::weathering_factor, 2.0f, 0.0f, 0.5f / 0.15f + 1e-4f), 0.0f);
}

TEST(ThermalCell, DriftFollowsTheTalusRatio) {
    auto w = weathering_for(0.0f);  // c = atan(pi / 6) = 0.4823
    const float c = w.talus;
    const auto drift_of = [&](float slope) {
        return thermal::drift(w, thermal::SlopeCurvature{slope, 0.0f, slope, 0.0f});
    };
    EXPECT_EQ(drift_of(0.4f * c)[0], 0.0f) << "below half the talus slope";
    EXPECT_FLOAT_EQ(drift_of(0.8f * c)[0], c / (0.8f * c) * 0.8f * c);
    const float steep = 2.0f * c;
    EXPECT_FLOAT_EQ(drift_of(steep)[0], 0.125f * steep) << "cubed above the talus slope";
    // On an interior cell of a plane the window outflow towards a downhill neighbour is (1 - t)
    // times its plain drop.
    Grid plane(3, 3);
    for (index_t y = 0; y < 3; ++y)
        for (index_t x = 0; x < 3; ++x) plane.at(y, x) = -steep * static_cast<float>(x);
    const float t = 0.125f;
    const float gx = -steep;
    const float d = thermal::window_outflow(plane, 1, 1, 3, 3, t * gx, 0.0f);
    EXPECT_FLOAT_EQ(d, (1.0f - t) * steep * (1.0f + 2.0f * 0.7071f));
    EXPECT_EQ(thermal::window_outflow(plane, 0, 1, 3, 3, t * gx, 0.0f), 0.0f) << "the border ring sheds nothing";
}

// Rebuilding a fine cell from the doubled coarse values (h, l, w), the detail d and the loss
// detail e, with the cell height unit s = 1.
TEST(ThermalCell, RebuildBuriesOrDampsTheDetail) {
    struct Case {
        const char* name;
        float l, w, d, e, r;
        float height, loose;
    };
    const float h = 10.0f;
    const Case cases[] = {
        {"loose over the detail", 3.0f, 0.0f, 1.0f, 0.0f, 0.0f, h, 2.0f},
        {"loose used up, light weathering", 1.0f, 0.5f, 3.0f, 0.0f, 0.0f, h + 2.0f, 0.0f},
        {"loose used up, 2w = 4s damps to a quarter", 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, h + 0.5f, 0.0f},
        {"no loose: detail comes back whole", 0.0f, 5.0f, 3.0f, 0.0f, 0.0f, h + 3.0f, 0.0f},
        {"negative loose stays", -1.0f, 5.0f, 3.0f, 0.0f, 0.0f, h + 3.0f, -1.0f},
        {"loss removes k of the loose", 3.0f, 0.0f, 1.0f, 0.25f, 0.5f, h - 0.5f, 1.5f},
        {"loss capped at k = r", 3.0f, 0.0f, 1.0f, 2.0f, 0.5f, h - 1.0f, 1.0f},
        {"no loss without transit loss", 3.0f, 0.0f, 1.0f, 1.0f, 0.0f, h, 2.0f},
        {"negative loss detail removes nothing", 3.0f, 0.0f, 1.0f, -1.0f, 0.5f, h, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = thermal::rebuild(h, c.l, c.w, c.d, c.e, 1.0f, c.r);
        EXPECT_FLOAT_EQ(r.height, c.height);
        EXPECT_FLOAT_EQ(r.loose, c.loose);
    }
}

}  // namespace
