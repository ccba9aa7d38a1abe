// The settings record of colour transport: the host's record itself (orvo/color_transport.h),
// and the pit-filling level of its pyramid.
#pragma once

#include "flow/pit_level.hpp"

#include <orvo/color_transport.h>

namespace color_transport {

// width sets the pit-filling depth; trace_length, color_inertia, blend, raise, carry_length,
// straight_paths and seed steer the paths; padding is never read.
using Parameters = ::ColorTransportParameters;

using LaplacianLevel = pit_filling::LaplacianLevel<Parameters, pit_filling::MaskZeroing::kernel>;

}  // namespace color_transport
