// The settings record of thermal shaping, as the host lays it out.
#pragma once

#include <orvo/thermal_shaper.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace thermal_shaper {

struct Parameters {
    std::int32_t width;   // grid width in cells (columns)
    std::int32_t height;  // grid height in cells (rows)
    float height_scale;   // vertical scale: multiplies every level's slope factor, divides the level-count argument
    float world_size;     // horizontal extent of the grid: divides every level's slope factor
    float level_scale;    // multiplies the level-count argument
    float blend;          // weight of the shaped heights against the input in the final pass
    float strength;       // magnitude: pass strength and level-weight ratio; sign: orientation
    float detail_scale;   // factor on a level's detail when it is rebuilt
};

static_assert(std::is_trivially_copyable_v<Parameters> && std::is_standard_layout_v<Parameters>);
static_assert(sizeof(Parameters) == 32, "the host passes a 32-byte record");
static_assert(offsetof(Parameters, width) == 0 && offsetof(Parameters, height) == 4);
static_assert(offsetof(Parameters, height_scale) == 8 && offsetof(Parameters, world_size) == 12);
static_assert(offsetof(Parameters, level_scale) == 16 && offsetof(Parameters, blend) == 20);
static_assert(offsetof(Parameters, strength) == 24 && offsetof(Parameters, detail_scale) == 28);

// The C header declares the same record for the host; both must agree byte for byte.
static_assert(sizeof(ThermalShaperParameters) == sizeof(Parameters));
static_assert(offsetof(ThermalShaperParameters, height_scale) == offsetof(Parameters, height_scale));
static_assert(offsetof(ThermalShaperParameters, world_size) == offsetof(Parameters, world_size));
static_assert(offsetof(ThermalShaperParameters, level_scale) == offsetof(Parameters, level_scale));
static_assert(offsetof(ThermalShaperParameters, blend) == offsetof(Parameters, blend));
static_assert(offsetof(ThermalShaperParameters, strength) == offsetof(Parameters, strength));
static_assert(offsetof(ThermalShaperParameters, detail_scale) == offsetof(Parameters, detail_scale));

inline Parameters from_host(const ThermalShaperParameters& host) noexcept { return std::bit_cast<Parameters>(host); }

}  // namespace thermal_shaper
