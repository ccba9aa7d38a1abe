// The settings record of thermal weathering: the host's record itself (orvo/thermal.h).
#pragma once

#include <orvo/thermal.h>

namespace thermal {

// amount: iterations per level scale with amount x 2560; weathering_character: d, which sets the
// convexity weight q and the slope weight r; talus_angle in degrees; feature_size with world_size
// and width: the depth of the pyramid; reserved: never read.
using Parameters = ::ThermalParameters;

}  // namespace thermal
