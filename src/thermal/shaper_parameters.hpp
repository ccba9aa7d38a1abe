// The settings record of thermal shaping: the host's record itself (orvo/thermal_shaper.h).
#pragma once

#include <orvo/thermal_shaper.h>

namespace thermal_shaper {

// height_scale multiplies every level's slope factor and divides the level-count argument;
// world_size divides every level's slope factor; strength: magnitude gives the pass strength and
// level-weight ratio, sign the orientation; detail_scale: factor on a level's detail when rebuilt.
using Parameters = ::ThermalShaperParameters;

}  // namespace thermal_shaper
