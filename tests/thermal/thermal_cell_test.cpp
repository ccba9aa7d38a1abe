// Per-cell arithmetic of the weathering iterations and of the level rebuild.
#include "float_bits.hpp"
#include "thermal/thermal_cell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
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
    EXPECT_TRUE(same_bits(0.7f, sc.slope)) << "steepest drop 1 (axial) times 0.7";
    EXPECT_TRUE(same_bits(1.0f, sc.curvature));

    const float d = thermal::outflow(h, 2, 2, 5, 5, sc.slope, 0.5f);
    EXPECT_TRUE(same_bits(4.0f + 4.0f * 0.7071f, d));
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
            EXPECT_TRUE(same_bits(weight * 2.0f / d, in));
            received += in;
        }
    EXPECT_NEAR(received, 2.0f, 1e-5f) << "the shed material min(loose, D) is shared out whole";
    EXPECT_EQ(thermal::inflow(h, slope, loose, out, 2, 2, 5, 5, 0.5f), 0.0f);
    EXPECT_EQ(thermal::inflow(h, slope, loose, out, 0, 2, 5, 5, 0.5f), 0.0f) << "the border ring receives nothing";

    // Height and loose of the raised cell fall by the rate times what it shed.
    const auto t = thermal::transfer(1.0f, 2.0f, thermal::shed(2.0f, d), 0.0f, 1.0f, thermal::transfer_rate);
    EXPECT_TRUE(same_bits(1.0f - 0.2f * 2.0f, t.height));
    EXPECT_TRUE(same_bits(2.0f - 0.2f * 2.0f, t.loose));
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
    EXPECT_TRUE(same_bits(1.0f, sc.gx));
    EXPECT_TRUE(same_bits(10.0f, sc.gy));
    EXPECT_TRUE(same_bits(std::sqrt(101.0f), sc.slope));
    EXPECT_TRUE(same_bits(0.0f, sc.curvature));
    // In-grid neighbours only: the corner cell has three.
    Grid peak(3, 3);
    peak.at(0, 0) = 1.0f;
    EXPECT_TRUE(same_bits(2.0f + 0.7071f, thermal::outflow(peak, 0, 0, 3, 3, 1.0f, 0.0f)));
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
    EXPECT_TRUE(same_bits(static_cast<float>(std::atan(30.0 / 180.0 * 3.141592653589793)), w0.talus));
    // d = 0: uniform over every cell steeper than the talus.
    EXPECT_TRUE(same_bits(R, thermal::weathered_amount(w0, R, 2.0f, 0.5f, 0.0f)));
    EXPECT_TRUE(same_bits(R, thermal::weathered_amount(w0, R, 3.0f, -0.5f, 0.0f)));
    EXPECT_EQ(thermal::weathered_amount(w0, R, w0.talus, 0.0f, 0.0f), 0.0f) << "not steeper than the talus";
    // d = 0.25: proportional to the world slope.
    const auto w1 = weathering_for(0.25f);
    EXPECT_NEAR(thermal::weathered_amount(w1, R, 2.0f, 0.5f, 0.0f), R * 2.0f, 1e-6f);
    // d = 1: only convex cells, in proportion to 1.6 s' (1 + 20 k').
    const auto w2 = weathering_for(1.0f);
    EXPECT_EQ(thermal::weathered_amount(w2, R, 2.0f, -0.1f, 0.0f), 0.0f);
    EXPECT_NEAR(thermal::weathered_amount(w2, R, 2.0f, 0.1f, 0.0f), R * 1.6f * 2.0f * 3.0f, 1e-6f);
    // The amount never exceeds b s'.
    EXPECT_TRUE(same_bits(2.0f, thermal::weathered_amount(w2, 1.0f, 2.0f, 10.0f, 0.0f)));
    // The slope is compared in world units: with b = 2, a slope of 0.9 is s' = 0.45 < c.
    const auto w3 = weathering_for(0.0f, 0.5f);
    EXPECT_EQ(thermal::weathered_amount(w3, R, 0.9f, 0.0f, 0.0f), 0.0f);
    EXPECT_GT(thermal::weathered_amount(w3, R, 1.0f, 0.0f, 0.0f), 0.0f);
}

TEST(ThermalCell, LooseMaterialShieldsTheRock) {
    const auto w = weathering_for(0.0f, 2.0f);  // b = 0.5
    const float bare = thermal::weathered_amount(w, thermal::weathering_factor, 2.0f, 0.0f, 0.0f);
    EXPECT_GT(bare, 0.0f);
    EXPECT_TRUE(same_bits(bare * 0.7f, thermal::weathered_amount(w, thermal::weathering_factor, 2.0f, 0.0f, 1.0f)));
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
    EXPECT_TRUE(same_bits(c / (0.8f * c) * 0.8f * c, drift_of(0.8f * c)[0]));
    const float steep = 2.0f * c;
    EXPECT_TRUE(same_bits(0.125f * steep, drift_of(steep)[0])) << "cubed above the talus slope";
    // On an interior cell of a plane the window outflow towards a downhill neighbour is (1 - t)
    // times its plain drop.
    Grid plane(3, 3);
    for (index_t y = 0; y < 3; ++y)
        for (index_t x = 0; x < 3; ++x) plane.at(y, x) = -steep * static_cast<float>(x);
    const float t = 0.125f;
    const float gx = -steep;
    const float d = thermal::window_outflow(plane, 1, 1, 3, 3, t * gx, 0.0f);
    // Only E, NE and SE (in summing order) receive, each the drop steep biased by the drift,
    // steep + t gx = (1 - t) steep.
    const float e = steep + t * gx;
    EXPECT_TRUE(same_bits((e + 0.7071f * e) + 0.7071f * e, d));
    EXPECT_EQ(thermal::window_outflow(plane, 0, 1, 3, 3, t * gx, 0.0f), 0.0f) << "the border ring sheds nothing";
}

// ---------------------------------------------------------------------------
// The arithmetic bit for bit: every expected value below is written out in the order of
// operations of the function under test in src/thermal/thermal_cell.hpp, with each fused
// multiply-add as std::fma, on irregular values where every rounding shows. The neighbour sums
// run N, S, W, E, NW, NE, SW, SE.

// A 5 x 5 grid of irregular values, offset by `shift`.
Grid irregular(float shift) {
    static const float values[25] = {0.413f, 1.927f, 0.218f, 2.761f, 1.034f, 2.113f, 0.579f, 1.381f, 0.047f,
                                     2.659f, 1.503f, 0.891f, 3.137f, 0.662f, 1.249f, 0.336f, 2.478f, 1.117f,
                                     1.893f, 0.725f, 2.041f, 0.154f, 2.896f, 0.983f, 1.672f};
    Grid g(5, 5);
    for (std::size_t i = 0; i < 25; ++i) g.v[i] = values[i] + shift;
    return g;
}

struct Around {
    float c, n, s, w, e, nw, ne, sw, se;
};
Around around(const Grid& g, index_t y, index_t x) {
    return {g(y, x),         g(y - 1, x),     g(y + 1, x),     g(y, x - 1),    g(y, x + 1),
            g(y - 1, x - 1), g(y - 1, x + 1), g(y + 1, x - 1), g(y + 1, x + 1)};
}

// The eight neighbours of (y, x) in summing order, with their weights and offsets.
struct Neighbour {
    index_t dy, dx;
    float weight;
};
constexpr Neighbour summing_order[8] = {{-1, 0, 1.0f},      {1, 0, 1.0f},       {0, -1, 1.0f},
                                        {0, 1, 1.0f},       {-1, -1, 0.7071f}, {-1, 1, 0.7071f},
                                        {1, -1, 0.7071f}, {1, 1, 0.7071f}};

TEST(ThermalCellBits, SlopeCurvatureAndGradient) {
    const Grid h = irregular(0.0f);
    for (const auto& [y, x] : {std::pair<index_t, index_t>{2, 2}, {1, 3}, {3, 1}}) {
        SCOPED_TRACE(::testing::Message() << "cell (" << y << ", " << x << ")");
        const Around a = around(h, y, x);
        const float gx = (3.0f * (a.ne + a.se - a.nw - a.sw) + 10.0f * (a.e - a.w)) * 0.03125f;
        const float gy = -(3.0f * ((a.ne + a.nw) - (a.se + a.sw)) + 10.0f * (a.n - a.s)) * 0.03125f;
        const float diagonal = std::max({a.c - a.nw, a.c - a.ne, a.c - a.sw, a.c - a.se}) * 0.7071f;
        const float axial = std::max({a.c - a.n, a.c - a.w, a.c - a.e, a.c - a.s});
        const float drop = std::max({diagonal, axial, 0.0f}) * 0.7f;
        const float slope = std::max(std::sqrt(gx * gx + gy * gy), drop);
        const float curvature = (a.c + (a.n + a.w + a.e + a.s) * -0.16666667f) + (a.nw + a.ne + a.sw + a.se) * -0.083333336f;
        const auto sc = slope_at(h, y, x);
        EXPECT_TRUE(same_bits(gx, sc.gx));
        EXPECT_TRUE(same_bits(gy, sc.gy));
        EXPECT_TRUE(same_bits(slope, sc.slope));
        EXPECT_TRUE(same_bits(curvature, sc.curvature));
    }
}

TEST(ThermalCellBits, WeatheringValuesAmountAndDrift) {
    thermal::Parameters p{};
    p.world_size = 3.0f;
    p.height_scale = 0.7f;
    p.talus_angle = 17.0f;
    p.weathering_character = 0.6f;
    p.weathering_rate = 1.3f;
    const int width = 5;
    const thermal::Weathering w = thermal::level_weathering(p, width);
    const float b = p.world_size / (static_cast<float>(width) * p.height_scale);
    const float c = static_cast<float>(std::atan(static_cast<double>(p.talus_angle * 0.0055555557f) * std::numbers::pi));
    const float q = std::max(std::fma(1.3333334f, p.weathering_character, -0.33333334f), 0.0f);
    const float r = std::min(4.0f * p.weathering_character, 1.0f);
    EXPECT_TRUE(same_bits(b, w.scale));
    EXPECT_TRUE(same_bits(1.0f / b, w.inverse_scale));
    EXPECT_TRUE(same_bits(c, w.talus));
    EXPECT_TRUE(same_bits(q, w.q));
    EXPECT_TRUE(same_bits(r, w.r));

    struct Case {
        float slope, curvature, loose, factor;
    };
    const Case cases[] = {
        {1.37f, 0.213f, 0.41f, thermal::weathering_factor},          // convex
        {1.37f, -0.213f, 0.41f, thermal::weathering_factor},         // concave: F = 1 - q
        {2.91f, 0.517f, 0.0f, 5.0f},                                 // capped at b s'
        {0.93f, 0.088f, 0.127f, thermal::window_weathering_factor},  // above the talus: t cubed
        {0.2f, 0.088f, 0.127f, thermal::window_weathering_factor},   // between half the talus and the talus
        {0.1f, 0.088f, 0.127f, thermal::window_weathering_factor},   // below half the talus: no drift
    };
    const float inverse = 1.0f / b;
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "slope " << k.slope << ", curvature " << k.curvature);
        const float s1 = k.slope * inverse;
        const float k1 = k.curvature * inverse;
        const float a = (1.0f - q) + 1.6f * q;
        const float f = k1 > 0.0f ? a * (1.0f + q * k1 * (13.0f * q + 7.0f)) : 1.0f - q;
        const float e = (1.0f - q) + r * (f * s1 - (1.0f - q));
        const float shield = std::max(1.0f - 0.15f * inverse * k.loose, 0.0f);
        const float amount = s1 > c ? std::min(shield * k.factor * e * b * p.weathering_rate, b * s1) : 0.0f;
        EXPECT_TRUE(same_bits(amount, thermal::weathered_amount(w, k.factor, k.slope, k.curvature, k.loose)));

        const float gx = 0.731f * k.slope, gy = -0.682f * k.slope;
        const float ratio = c / s1;
        const float t = s1 > c ? ratio * ratio * ratio : ratio;
        const bool moves = s1 > 0.5f * c;
        const sycl::vec<float, 2> v = thermal::drift(w, thermal::SlopeCurvature{k.slope, k.curvature, gx, gy});
        EXPECT_TRUE(same_bits(moves ? t * gx : 0.0f, v[0]));
        EXPECT_TRUE(same_bits(moves ? t * gy : 0.0f, v[1]));
    }
}

// Outflow, inflow and transfer of the interior cell (2, 1), ordinary and window forms, over
// irregular heights, slopes, loose thicknesses, outflows and drifts.
TEST(ThermalCellBits, OutflowInflowAndTransfer) {
    const Grid h = irregular(0.0f), slope = irregular(-1.1f), loose = irregular(-0.4f), out = irregular(-0.9f);
    Grid drift_x = irregular(-1.5f), drift_y = irregular(-1.2f);
    const index_t y = 2, x = 1;  // lower than some neighbours, higher than others
    const float hc = h(y, x);
    const float talus_drop = 0.35f;

    float outflow = 0.0f, window_outflow = 0.0f, inflow = 0.0f, window_inflow = 0.0f;
    for (const Neighbour& nb : summing_order) {
        const index_t ny = y + nb.dy, nx = x + nb.dx;
        const float hn = h(ny, nx);
        outflow += nb.weight * std::max(hc - hn, 0.0f);
        window_outflow += nb.weight *
                          std::max(((hc - hn) + static_cast<float>(nb.dx) * drift_x(y, x)) +
                                       static_cast<float>(nb.dy) * drift_y(y, x),
                                   0.0f);
        const float moved = std::min(loose(ny, nx), out(ny, nx));
        if (slope(ny, nx) > talus_drop && out(ny, nx) > 0.0f)
            inflow += nb.weight * std::max(hn - hc, 0.0f) * moved / out(ny, nx);
        if (out(ny, nx) > 0.0f) {
            const float d = ((hn - hc) + static_cast<float>(-nb.dx) * drift_x(ny, nx)) +
                            static_cast<float>(-nb.dy) * drift_y(ny, nx);
            window_inflow += nb.weight * std::max(d, 0.0f) * moved / out(ny, nx);
        }
    }
    ASSERT_GT(outflow, 0.0f);
    ASSERT_GT(window_outflow, 0.0f);
    ASSERT_GT(inflow, 0.0f);
    ASSERT_GT(window_inflow, 0.0f);
    const float own_slope = 0.8f;
    EXPECT_TRUE(same_bits(outflow, thermal::outflow(h, y, x, 5, 5, own_slope, talus_drop)));
    EXPECT_TRUE(same_bits(window_outflow, thermal::window_outflow(h, y, x, 5, 5, drift_x(y, x), drift_y(y, x))));
    EXPECT_TRUE(same_bits(inflow, thermal::inflow(h, slope, loose, out, y, x, 5, 5, talus_drop)));
    EXPECT_TRUE(same_bits(window_inflow, thermal::window_inflow(h, loose, out, drift_x, drift_y, y, x, 5, 5)));

    // Transfer of the inflow above onto a cell of height 0.5 and loose thickness 0.1213, with the
    // loss mask value m: net = next_loose + (1 - transit_loss m) inflow.
    const float next_loose = -std::min(loose(y, x), outflow);
    EXPECT_TRUE(same_bits(next_loose, thermal::shed(loose(y, x), outflow)));
    const float transit_loss = 0.05f, m = 0.6f, height = 0.5f, own_loose = 0.1213f;
    const float keep = 1.0f - transit_loss * m;
    // None of these steps is fused: the values are such that fusing any of them would show.
    ASSERT_TRUE(fusing_shows(-transit_loss, m, 1.0f));
    ASSERT_TRUE(fusing_shows(keep, inflow, next_loose));
    EXPECT_TRUE(same_bits(keep, thermal::kept_fraction(transit_loss, m)));
    for (const float rate : {thermal::transfer_rate, thermal::window_transfer_rate}) {
        const float net = next_loose + keep * inflow;
        ASSERT_TRUE(fusing_shows(rate, net, height));
        ASSERT_TRUE(fusing_shows(rate, net, own_loose));
        const auto t = thermal::transfer(height, own_loose, next_loose, inflow, keep, rate);
        EXPECT_TRUE(same_bits(height + rate * net, t.height));
        EXPECT_TRUE(same_bits(own_loose + rate * net, t.loose));
    }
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
        EXPECT_TRUE(same_bits(c.height, r.height));
        EXPECT_TRUE(same_bits(c.loose, r.loose));
    }

    // Irregular values, the expected cells written in the order of thermal::rebuild
    // (src/thermal/thermal_cell.hpp).
    const float s = 0.73f, h1 = 4.117f;
    {
        SCOPED_TRACE("loose used up: the damped detail fused onto h");
        const float l = 0.37f, w = 0.91f, d = 1.377f;
        const float damping = std::min(s / std::max(2.0f * w, s), 1.0f);
        ASSERT_TRUE(fusing_shows(d - l, damping, h1));
        const auto r = thermal::rebuild(h1, l, w, d, 0.0f, s, 0.29f);
        EXPECT_TRUE(same_bits(std::fma(d - l, damping, h1), r.height));
        EXPECT_TRUE(same_bits(0.0f, r.loose));
    }
    {
        SCOPED_TRACE("buried detail, then the loss");
        const float l = 1.93f, w = 0.2f, d = 0.41f, e = 0.187f, loss = 0.29f;
        const float k = std::min(2.0f * std::max(e, 0.0f), 1.0f) * loss;
        const float m = k * (l - d);
        const auto r = thermal::rebuild(h1, l, w, d, e, s, loss);
        EXPECT_TRUE(same_bits(h1 - m, r.height));
        EXPECT_TRUE(same_bits((l - d) - m, r.loose));
    }
}

}  // namespace
