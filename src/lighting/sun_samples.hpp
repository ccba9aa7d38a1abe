// The sun's path over a range of days of the year, sampled for the sun-light integral: the
// solar position, the day range with its sample count, and the sample set (directions, start
// offsets and atmospheric weights of the samples whose sun stands high enough). Host code,
// written into plain arrays.
#pragma once

#include "lighting/lighting_parameters.hpp"
#include "lighting/ray_sets.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace lighting {

// The sun's azimuth (degrees from north through east: 0 north, 90 east, 180 south) and
// elevation (degrees) at `latitude` degrees (positive north) on day `day` (1 on the first of
// January; later numbers continue with the period of a year) at `hour` (0 to 24, 12 at noon).
void solar_position(float latitude, int day, float hour, float* azimuth, float* elevation);

// The days of a range and the time samples spread over them.
struct SunDays {
    std::int32_t days = 0;     // last - first + 1, plus 365 when the range runs across the year end
    std::int32_t samples = 0;  // (days x 2000) / (days + 2), below 2000
};

// The range from `first_day` to `last_day`, or empty when it holds less than one day or more
// days than 32 bits count.
std::optional<SunDays> sun_days(std::int32_t first_day, std::int32_t last_day);

// The resolve factor of the weighted sums: 0.67 over all samples (kept or not) in the tracer's
// fixed-point scale, so that samples below the cut-off count as zero.
float sun_light_scale(std::int32_t samples);

// Writes the kept samples of p's day range into the first entries of the spans (each holding at
// least days.samples entries) and returns their count. The generator is seeded anew on every
// call and advances by two draws per sample, kept or not.
std::int32_t sun_samples(const Parameters& p, const SunDays& days, std::span<Direction> directions,
                         std::span<Offset> offsets, std::span<float> weights);

}  // namespace lighting
