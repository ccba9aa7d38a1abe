// The sun-light integral's parts: the day ranges and sample counts, the solar position, the sample
// set against a generator written out here, and the weighted occlusion tracer on small grids.
#include "float_bits.hpp"
#include "lighting/lighting_sycl.hpp"
#include "lighting/sun_samples.hpp"
#include "lighting/weighted_occlusion.hpp"

#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using lighting::Direction;
using lighting::Offset;
using lighting::Parameters;
using Normal = sycl::vec<float, 3>;

Parameters year_record(int first_day, int last_day, float latitude, float extinction) {
    Parameters p{};
    p.first_day = first_day;
    p.last_day = last_day;
    p.latitude = latitude;
    p.extinction = extinction;
    return p;
}

TEST(SunDays, CountsDaysAndSamples) {
    const struct {
        const char* name;
        int first, last;
        std::optional<int> days, samples;
    } cases[] = {
        {"one day", 172, 172, 1, 666},
        {"two days", 10, 11, 2, 1000},
        {"ten days", 1, 10, 10, 1666},
        {"a year", 1, 365, 365, 1989},
        {"across the year end", 300, 30, 96, 1959},
        {"a year ending on the day before the first", 1, 0, 365, 1989},
        {"more than a year back", 1000, 1, std::nullopt, std::nullopt},
        {"beyond 32 bits", INT_MIN, INT_MAX, std::nullopt, std::nullopt},
        {"as far back as 32 bits go", INT_MAX, INT_MIN, std::nullopt, std::nullopt},
        {"the most days 32 bits count", 0, INT_MAX - 1, INT_MAX, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<lighting::SunDays> d = lighting::sun_days(c.first, c.last);
        ASSERT_EQ(d.has_value(), c.days.has_value());
        if (!d) continue;
        EXPECT_EQ(d->days, *c.days);
        EXPECT_EQ(d->samples, *c.samples);
    }
    // The resolve factor divides by all samples in the tracer's fixed-point scale.
    EXPECT_TRUE(same_bits(0.67f / 130416640.0f, lighting::sun_light_scale(1990)));
}

// The elevation in the order of solar_position (src/lighting/sun_samples.cpp); at the hour
// angle 0 the azimuth is 180 at any latitude.
TEST(SolarPosition, NoonStandsSouthWithTheDocumentedElevation) {
    for (const float latitude : {-60.0f, 0.0f, 23.0f, 45.0f, 89.0f})
        for (const int day : {1, 80, 172, 355, 400}) {
            SCOPED_TRACE(std::to_string(latitude) + " " + std::to_string(day));
            const float declination = 0.40927973f * std::sin(0.017214207f * static_cast<float>(day) + 4.8888345f);
            const float phi = latitude * 0.017453292f;
            const float h = 0.0f * 0.017453292f;
            const float sin_e = std::sin(phi) * std::sin(declination) +
                                std::cos(phi) * std::cos(declination) * std::cos(h);
            float azimuth = -1.0f, elevation = -1.0f;
            lighting::solar_position(latitude, day, 12.0f, &azimuth, &elevation);
            EXPECT_EQ(azimuth, 180.0f);
            EXPECT_TRUE(same_bits(std::asin(sin_e) * 57.29578f, elevation));
        }
    // Morning suns stand east of south, afternoon suns west of it, symmetrically.
    float morning = 0.0f, afternoon = 0.0f, e1 = 0.0f, e2 = 0.0f;
    lighting::solar_position(45.0f, 172, 9.0f, &morning, &e1);
    lighting::solar_position(45.0f, 172, 15.0f, &afternoon, &e2);
    EXPECT_GT(morning, 60.0f);
    EXPECT_LT(morning, 180.0f);
    EXPECT_NEAR(afternoon, 360.0f - morning, 1e-3f);
    EXPECT_EQ(e1, e2);
}

// Near the poles the azimuth's quotient rounds past +-1 for some hours; the clamp keeps those
// positions finite (an unclamped acos gives NaN there).
TEST(SolarPosition, AQuotientRoundedPastOneStillGivesAnAzimuth) {
    int past_one = 0;
    for (const float latitude : {90.0f, -90.0f, 89.99f, 45.0f})
        for (int day = 1; day <= 365; day += 4)
            for (float hour = 0.0f; hour < 24.0f; hour += 0.75f) {
                const float declination =
                    0.40927973f * std::sin(0.017214207f * static_cast<float>(day) + 4.8888345f);
                const float phi = latitude * 0.017453292f, h = (15.0f * hour - 180.0f) * 0.017453292f;
                const float e = std::asin(std::sin(phi) * std::sin(declination) +
                                          std::cos(phi) * std::cos(declination) * std::cos(h));
                const float quotient =
                    (std::cos(phi) * std::sin(declination) - std::sin(phi) * std::cos(declination) * std::cos(h)) /
                    std::cos(e);
                past_one += std::fabs(quotient) > 1.0f;
                float azimuth = 0.0f, elevation = 0.0f;
                lighting::solar_position(latitude, day, hour, &azimuth, &elevation);
                ASSERT_TRUE(std::isfinite(azimuth)) << latitude << " " << day << " " << hour;
                ASSERT_GE(azimuth, 0.0f);
                ASSERT_LE(azimuth, 360.0f);
            }
    EXPECT_GT(past_one, 0);
}

// The samples as sun_samples (src/lighting/sun_samples.cpp) makes them: two generator draws
// per sample, kept or not, the stratified time, the direction in double precision, the elevation
// jitter and the air-mass weight.
struct Expected {
    std::vector<Direction> directions;
    std::vector<float> weights;
};

Expected documented_samples(const Parameters& p, int days, int n) {
    std::uint32_t s = 0xA2351342u;
    const auto draw = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s * 0x2545F381u - 1u);
    };
    const float E = p.extinction * -5.6020436f, r = 1.0f / static_cast<float>(n);
    float J = 0.5f;
    Expected e;
    for (int i = 0; i < n; ++i) {
        J = (draw() * 2.3283064e-10f + J) * 0.5f;
        const float t = ((J + static_cast<float>(i)) * static_cast<float>(days)) * r + static_cast<float>(p.first_day);
        const int day = static_cast<int>(t);
        float A = 0.0f, el = 0.0f;
        lighting::solar_position(p.latitude, day, 24.0f * (t - static_cast<float>(day)), &A, &el);
        A += p.azimuth_offset;
        const float x = static_cast<float>(std::sin(A * 0.0174532925199433));
        const float y = -static_cast<float>(std::cos(A * 0.0174532925199433));
        const float z = static_cast<float>(std::tan(el * 0.0174532925199433));
        const float length = std::sqrt(x * x + y * y + z * z);
        const float j = draw() * 1.1641532e-10f - 0.25f;
        if (!(z / length > -0.15f)) continue;
        e.directions.push_back(Direction{x / length, y / length, z / length});
        const float m = std::fmax(0.0f, std::sin((el + j) * 0.017453292f));
        e.weights.push_back(std::exp(E / (m + 0.025f * std::exp(-11.0f * m))));
    }
    return e;
}

struct Samples {
    lighting::SunDays days;
    std::vector<Direction> directions;
    std::vector<Offset> offsets;
    std::vector<float> weights;
    int kept = 0;
};

Samples made(const Parameters& p) {
    Samples s;
    s.days = *lighting::sun_days(p.first_day, p.last_day);
    s.directions.resize(static_cast<std::size_t>(s.days.samples));
    s.offsets.resize(s.directions.size(), Offset{-1.0f, -1.0f});
    s.weights.resize(s.directions.size());
    s.kept = lighting::sun_samples(p, s.days, s.directions, s.offsets, s.weights);
    return s;
}

TEST(SunSamples, FollowTheDocumentedGenerator) {
    const struct {
        const char* name;
        Parameters p;
    } cases[] = {
        {"a summer day in the north", year_record(172, 172, 47.0f, 0.2f)},
        {"a winter fortnight, offset azimuth", [] {
             Parameters p = year_record(350, 364, 60.0f, 0.35f);
             p.azimuth_offset = 30.0f;
             return p;
         }()},
        {"across the year end in the south", year_record(300, 30, -33.0f, 0.1f)},
        {"a year at the equator", year_record(1, 365, 0.0f, 0.25f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Samples s = made(c.p);
        const Expected e = documented_samples(c.p, s.days.days, s.days.samples);
        ASSERT_EQ(s.kept, static_cast<int>(e.directions.size()));
        EXPECT_GT(s.kept, 0);
        EXPECT_LT(s.kept, s.days.samples);  // nights are dropped
        for (int i = 0; i < s.kept; ++i) {
            ASSERT_TRUE(same_bits(e.directions[i].x(), s.directions[i].x())) << i;
            ASSERT_TRUE(same_bits(e.directions[i].y(), s.directions[i].y())) << i;
            ASSERT_TRUE(same_bits(e.directions[i].z(), s.directions[i].z())) << i;
            ASSERT_TRUE(same_bits(e.weights[i], s.weights[i])) << i;
            ASSERT_EQ(s.offsets[i].x(), 0.5f);
            ASSERT_EQ(s.offsets[i].y(), 0.5f);
        }
        EXPECT_EQ(s.offsets[s.kept].x(), -1.0f);  // nothing written past the kept samples
        // The same record gives the same samples.
        const Samples again = made(c.p);
        for (int i = 0; i < s.kept; ++i) ASSERT_TRUE(same_bits(s.weights[i], again.weights[i]));
    }
}

// Extinction 0 weighs every kept sample 1, also below the horizon; otherwise a sun at or below the
// horizon (kept down to z > -0.15) has the weight exp(E / 0.025), the lightest of all.
TEST(SunSamples, WeightsBelowTheHorizon) {
    for (const float extinction : {0.0f, 0.15f}) {
        SCOPED_TRACE(extinction);
        const Samples s = made(year_record(1, 365, 52.0f, extinction));
        const float floor = std::exp((extinction * -5.6020436f) / 0.025f);
        int below = 0;
        for (int i = 0; i < s.kept; ++i) {
            if (extinction == 0.0f) {
                ASSERT_EQ(s.weights[i], 1.0f);
            }
            ASSERT_GE(s.weights[i], floor);
            if (s.directions[i].z() < -0.02f) {  // below the horizon beyond the jitter of a quarter degree
                ++below;
                ASSERT_TRUE(same_bits(floor, s.weights[i])) << i;
            }
        }
        EXPECT_GT(below, 0);
    }
}

// ---------------------------------------------------------------------------
// The weighted occlusion tracer on small grids.

struct Traced {
    std::vector<float> output;
    std::vector<int> sums;
};

// Traces `directions` with `weights` over `heights` (normals as given, or from the heights).
Traced trace(const Parameters& p, std::vector<float> heights, const std::vector<Direction>& directions,
             const std::vector<float>& weights, float scale, std::optional<Normal> normal = std::nullopt) {
    sycl::queue q(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    const sycl::range<2> range(static_cast<std::size_t>(p.height), static_cast<std::size_t>(p.width));
    const std::size_t entries = directions.empty() ? 1 : directions.size();
    Traced t{std::vector<float>(heights.size(), NAN), std::vector<int>(heights.size())};
    {
        sycl::buffer<float, 2> h(heights.data(), range);
        sycl::buffer<Normal, 2> normals(range);
        sycl::buffer<int, 2> photons(t.sums.data(), range);
        sycl::buffer<float, 2> out(t.output.data(), range);
        std::vector<Direction> d = directions;
        d.resize(entries);
        std::vector<Offset> o(entries, Offset{0.5f, 0.5f});
        std::vector<float> w = weights;
        w.resize(entries);
        sycl::buffer<Direction, 1> db(d.data(), sycl::range<1>(entries));
        sycl::buffer<Offset, 1> ob(o.data(), sycl::range<1>(entries));
        sycl::buffer<float, 1> wb(w.data(), sycl::range<1>(entries));
        lighting::compute_normals_and_init_photonmap(p, h, photons, normals, q);
        if (normal) {
            q.submit([&](sycl::handler& cgh) {
                sycl::accessor a(normals, cgh, sycl::write_only);
                cgh.parallel_for(range, [=, n = *normal](sycl::item<2> i) { a[i] = n; });
            });
        }
        lighting::raytrace_ao_sl(p, h, normals, out, photons, db, ob, wb, q, static_cast<int>(directions.size()),
                                 scale);
    }
    return t;
}

Parameters grid_record(int width, int height) {
    Parameters p{};
    p.width = width;
    p.height = height;
    p.terrain_size = static_cast<float>(width);
    p.height_scale = 1.0f;
    return p;
}

std::vector<float> rough(int width, int height) {
    std::vector<float> h;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            h.push_back(4.0f * std::sin(0.5f * x) * std::cos(0.37f * y) + 0.2f * static_cast<float>(x));
    return h;
}

const std::vector<Direction> three_suns = {Direction{0.6f, -0.48f, 0.64f}, Direction{-0.8f, 0.36f, 0.48f},
                                           Direction{0.28f, 0.96f, 0.0f}};

// The contribution of a lit cell: (w x 262144) x dot, the dot product fused; the values are chosen
// so that an unfused dot product, or the weight folded into the scaled direction as the plain
// occlusion tracer scales it, truncates to another integer.
TEST(WeightedOcclusion, ContributionInTheDocumentedOrder) {
    const Normal n{0.684279084f, 0.470697522f, 0.795388699f};
    const Direction d{0.589602351f, 0.980066776f, 0.567043126f};
    const float w = 0.328615665f;
    const float dot = std::fma(n.z(), d.z(), std::fma(n.y(), d.y(), n.x() * d.x()));
    const auto expected = static_cast<std::int32_t>((w * 262144.0f) * dot);
    EXPECT_EQ(expected, 113347);
    EXPECT_EQ(lighting::weighted_contribution(n, d, lighting::weighted_scale_of(w)), expected);
    const float unfused = n.x() * d.x() + n.y() * d.y() + n.z() * d.z();
    EXPECT_NE(expected, static_cast<std::int32_t>((w * 262144.0f) * unfused));
    const float s = w * 262144.0f;
    EXPECT_NE(expected, static_cast<std::int32_t>(
                            std::fma(n.z(), d.z() * s, std::fma(n.y(), d.y() * s, n.x() * (d.x() * s)))));
}

// Flat ground with upward normals: every cell sees every direction above the horizontal and sums
// the truncated weighted heights of the directions; a weight of 0 removes its direction; no
// directions give 0.
TEST(WeightedOcclusion, FlatGroundSumsTheWeightedDirections) {
    const Parameters p = grid_record(12, 9);
    const std::vector<float> flat(12 * 9, 3.0f);
    const float scale = 1.0f / 65536.0f;
    const struct {
        const char* name;
        std::vector<float> weights;
    } cases[] = {{"unit weights", {1.0f, 1.0f, 1.0f}}, {"graded", {0.25f, 0.9f, 1.0f}}, {"one removed", {1.0f, 0.0f, 1.0f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t sum = 0;
        for (std::size_t s = 0; s < three_suns.size(); ++s)
            if (three_suns[s].z() > 0.0f) sum += static_cast<std::int32_t>((c.weights[s] * 262144.0f) * three_suns[s].z());
        const Traced t = trace(p, flat, three_suns, c.weights, scale);
        for (std::size_t i = 0; i < flat.size(); ++i) {
            ASSERT_EQ(t.sums[i], sum) << i;
            ASSERT_TRUE(same_bits(static_cast<float>(sum) * scale, t.output[i])) << i;
        }
    }
    const Traced none = trace(p, flat, {}, {}, scale);
    for (std::size_t i = 0; i < flat.size(); ++i) ASSERT_EQ(float_bits(none.output[i]), 0u);
}

// Normals that face away from the directions a cell still sees give negative outputs: no clamp.
TEST(WeightedOcclusion, FacingAwayGivesNegativeValues) {
    const Parameters p = grid_record(10, 10);
    const Traced t = trace(p, std::vector<float>(100, 0.0f), {Direction{0.6f, 0.0f, 0.8f}}, {0.5f}, 1.0f / 65536.0f,
                           Normal{-1.0f, 0.0f, 0.0f});
    const std::int32_t each = static_cast<std::int32_t>((0.5f * 262144.0f) * (-1.0f * 0.6f));
    for (std::size_t i = 0; i < t.output.size(); ++i) {
        ASSERT_EQ(t.sums[i], each);
        ASSERT_TRUE(same_bits(static_cast<float>(each) * (1.0f / 65536.0f), t.output[i]));
    }
}

// With unit weights and the scale (1/65536) / T the tracer gives the occlusion tracer's values
// before its clamp, up to the order of rounding of each contribution (one unit per lit direction).
TEST(WeightedOcclusion, UnitWeightsGiveTheOcclusionTracersValues) {
    const Parameters p = grid_record(23, 17);
    const std::vector<float> h = rough(23, 17);
    const int n = static_cast<int>(three_suns.size());
    const float scale = 1.5258789e-5f / static_cast<float>(n);
    const Traced weighted = trace(p, h, three_suns, std::vector<float>(three_suns.size(), 1.0f), scale);

    sycl::queue q(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    const sycl::range<2> range(17, 23);
    std::vector<float> ao(h.size());
    std::vector<float> heights = h;
    {
        sycl::buffer<float, 2> hb(heights.data(), range);
        sycl::buffer<Normal, 2> normals(range);
        sycl::buffer<int, 2> photons(range);
        sycl::buffer<std::int64_t, 2> sums(range);
        sycl::buffer<float, 2> out(ao.data(), range);
        std::vector<Direction> d = three_suns;
        std::vector<Offset> o(d.size(), Offset{0.5f, 0.5f});
        sycl::buffer<Direction, 1> db(d.data(), sycl::range<1>(d.size()));
        sycl::buffer<Offset, 1> ob(o.data(), sycl::range<1>(o.size()));
        lighting::compute_normals_and_init_photonmap(p, hb, photons, normals, q);
        lighting::clear_sums(sums, q);
        lighting::raytrace_ao(p, hb, normals, out, sums, db, ob, q, n, n);
    }
    int lit_cells = 0;
    for (std::size_t i = 0; i < h.size(); ++i) {
        ASSERT_LE(std::fabs(std::fmax(weighted.output[i], 0.0f) - ao[i]), static_cast<float>(n) * scale * 1.001f) << i;
        lit_cells += weighted.output[i] > 0.0f;
    }
    EXPECT_GT(lit_cells, static_cast<int>(h.size()) / 2);
}

}  // namespace
