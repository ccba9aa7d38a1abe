// Physical sanity of ThermalSimulation on a steep cone, through the real shared library.
#include "thermal_library.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using thermal_test::library;

constexpr int size = 64;

// A cone of slope 1.5 (about 56 degrees) and radius 14 in the middle of a flat 64 x 64 grid.
std::vector<float> cone() {
    std::vector<float> h(size * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float r = std::hypot(static_cast<float>(x) - 31.5f, static_cast<float>(y) - 31.5f);
            h[y * size + x] = std::max(0.0f, 1.5f * (14.0f - r));
        }
    return h;
}

// Steepest drop to an axial neighbour, per cell width (height_scale and cell size are 1).
float steepest(const std::vector<float>& h) {
    float s = 0.0f;
    for (int y = 0; y + 1 < size; ++y)
        for (int x = 0; x + 1 < size; ++x) {
            s = std::max(s, std::fabs(h[y * size + x] - h[y * size + x + 1]));
            s = std::max(s, std::fabs(h[y * size + x] - h[(y + 1) * size + x]));
        }
    return s;
}

double total(const std::vector<float>& v) {
    double s = 0.0;
    for (float x : v) s += x;
    return s;
}

struct Outcome {
    ExportStatus status;
    std::vector<float> heights, loose, weathered;
};

Outcome simulate(const ThermalParameters& p) {
    QueueHandle q = library().create_queue("cpu", nullptr);
    Outcome r{0, cone(), std::vector<float>(size * size), std::vector<float>(size * size)};
    r.status = library().call(q, r.heights.data(), r.loose.data(), r.weathered.data(), nullptr, nullptr, &p,
                                  nullptr);
    library().destroy_queue(q);
    return r;
}

ThermalParameters cone_parameters() {
    ThermalParameters p{};
    p.width = size;
    p.height = size;
    p.amount = 0.1f;
    p.weathering_rate = 10.0f;
    p.weathering_character = 0.25f;
    p.talus_angle = 35.0f;
    p.feature_size = 16.0f;  // three levels: 16, 32 and 64 cells wide
    p.world_size = static_cast<float>(size);
    p.height_scale = 1.0f;
    p.transit_loss = 0.0f;
    return p;
}

TEST(ThermalPhysics, SteepConeRelaxesTowardsTheTalus) {
    const Outcome r = simulate(cone_parameters());
    ASSERT_EQ(r.status, ORVO_STATUS_OK);
    const std::vector<float> before = cone();
    EXPECT_LT(steepest(r.heights), steepest(before));
    EXPECT_LT(r.heights[31 * size + 31], before[31 * size + 31]) << "the peak is lowered";
    // Loose material gathers at the foot of the cone, not on its top.
    EXPECT_GT(r.loose[31 * size + 31 - 15], r.loose[31 * size + 31]);
    EXPECT_GT(total(r.weathered), 0.0);
}

// One level (x = 1) and no transit loss: the transfer changes a cell's height and its loose
// thickness by the same amount, and every cell shares the material it sheds, min(loose,
// outflow), whole among its lower neighbours. Only the border ring, which receives nothing,
// could swallow material, and material moves at most one cell per iteration: the 15
// iterations here cannot carry it from the cone's foot (16 cells in) to the ring. So the sum of heights is
// conserved, and all loose material is weathered material: sum(loose) = sum(weathered).
TEST(ThermalPhysics, WithoutTransitLossMaterialIsConserved) {
    ThermalParameters p = cone_parameters();
    p.feature_size = 2.0f;
    p.amount = 15.0f / 2560.0f;
    const Outcome r = simulate(p);
    ASSERT_EQ(r.status, ORVO_STATUS_OK);
    for (int i = 0; i < size; ++i) {
        for (int cell : {1 * size + i, (size - 2) * size + i, i * size + 1, i * size + size - 2})
            ASSERT_EQ(r.loose[cell], 0.0f) << "nothing could reach the border ring";
    }
    const double volume = total(cone());
    EXPECT_NEAR(total(r.heights), volume, 1e-5 * volume);
    EXPECT_GT(total(r.weathered), 0.1);
    EXPECT_NEAR(total(r.loose), total(r.weathered), 1e-4 * total(r.weathered));
    EXPECT_NE(r.heights, cone());

    p.transit_loss = 0.5f;
    const Outcome lossy = simulate(p);
    EXPECT_LT(total(lossy.heights), volume - 1.0) << "transit loss removes moving material";
}

}  // namespace
