// The sun positions of the sun-light integral, in single precision unless stated.
#include "lighting/sun_samples.hpp"

#include "random/xorshift.hpp"
#include "runtime/checked_int.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace lighting {

namespace {

constexpr float degrees_to_radians = 0.017453292f;
constexpr float radians_to_degrees = 57.29578f;

// The unit vector towards the sun: (sin A, -cos A, tan e) normalised, the three components formed
// in double precision. Azimuth 0 points along -y, 90 along +x.
Direction towards_sun(float azimuth, float elevation) {
    constexpr double radians = 0.0174532925199433;
    const float x = static_cast<float>(std::sin(static_cast<double>(azimuth) * radians));
    const float y = -static_cast<float>(std::cos(static_cast<double>(azimuth) * radians));
    const float z = static_cast<float>(std::tan(static_cast<double>(elevation) * radians));
    const float length = std::sqrt(x * x + y * y + z * z);
    return {x / length, y / length, z / length};
}

// The atmospheric weight of a sun at `elevation` degrees: exp(E x air mass), the inverse air
// mass being m + 0.025 exp(-11 m) with m the sine of the elevation, 0 at or below the horizon.
float sun_weight(float scaled_extinction, float elevation) {
    const float sine = std::sin(elevation * degrees_to_radians);
    const float m = sine > 0.0f ? sine : 0.0f;
    return std::exp(scaled_extinction / (m + 0.025f * std::exp(-11.0f * m)));
}

}  // namespace

void solar_position(float latitude, int day, float hour, float* azimuth, float* elevation) {
    const float declination = 0.40927973f * std::sin(0.017214207f * static_cast<float>(day) + 4.8888345f);
    const float hour_angle = 15.0f * hour - 180.0f;
    const float h = hour_angle * degrees_to_radians;
    const float phi = latitude * degrees_to_radians;
    const float sin_phi = std::sin(phi), cos_phi = std::cos(phi);
    const float sin_d = std::sin(declination), cos_d = std::cos(declination);
    const float cos_h = std::cos(h);
    const float e = std::asin(sin_phi * sin_d + cos_phi * cos_d * cos_h);
    *elevation = e * radians_to_degrees;
    if (hour_angle == 0.0f) {
        *azimuth = 180.0f;
        return;
    }
    // Rounding can carry the quotient past +-1 (and a sun at the zenith divides by almost 0):
    // the clamp keeps such a sample instead of losing it to a NaN.
    const float quotient = (cos_phi * sin_d - sin_phi * cos_d * cos_h) / std::cos(e);
    const float a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, quotient))) * radians_to_degrees;
    *azimuth = hour_angle > 0.0f ? 360.0f - a : a;
}

std::optional<SunDays> sun_days(std::int32_t first_day, std::int32_t last_day) {
    std::int64_t days = static_cast<std::int64_t>(last_day) - first_day + 1;
    if (last_day < first_day) days += 365;
    if (days < 1 || days > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    const float d = static_cast<float>(days);
    return SunDays{static_cast<std::int32_t>(days), checked_int<std::int32_t>((d * 2000.0f) / (d + 2.0f))};
}

float sun_light_scale(std::int32_t samples) { return 0.67f / static_cast<float>(samples * 65536); }

std::int32_t sun_samples(const Parameters& p, const SunDays& days, std::span<Direction> directions,
                         std::span<Offset> offsets, std::span<float> weights) {
    using namespace random_helpers;
    const std::int32_t n = days.samples;
    const float day_count = static_cast<float>(days.days);
    const float scaled_extinction = p.extinction * -5.6020436f;
    const float r = 1.0f / static_cast<float>(n);
    const float first_day = static_cast<float>(p.first_day);

    std::uint32_t state = nonzero_state(0);
    float jitter = 0.5f;
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        // Sample i lies in the i-th of n equal strata of the range.
        state = xorshift32(state);
        jitter = (unit_float(state) + jitter) * 0.5f;
        const float t = ((jitter + static_cast<float>(i)) * day_count) * r + first_day;
        const std::int32_t day = checked_int<std::int32_t>(t);
        const float hour = 24.0f * (t - static_cast<float>(day));
        float azimuth = 0.0f, elevation = 0.0f;
        solar_position(p.latitude, day, hour, &azimuth, &elevation);
        const Direction d = towards_sun(azimuth + p.azimuth_offset, elevation);
        state = xorshift32(state);
        const float elevation_jitter = scaled_unit_float(state, 0.5f) - 0.25f;  // [-0.25, 0.25] degrees

        // Kept down to about 8.6 degrees below the horizon (a NaN fails); straight up or down has
        // no course to march.
        if (!(d.z() > -0.15f) || (d.x() == 0.0f && d.y() == 0.0f)) continue;
        directions[kept] = d;
        offsets[kept] = Offset{0.5f, 0.5f};
        weights[kept] = sun_weight(scaled_extinction, elevation + elevation_jitter);
        ++kept;
    }
    return kept;
}

}  // namespace lighting
