// The settings record of flow tracing: the host's record itself (orvo/flow.h), and the
// pit-filling level of its pyramid.
#pragma once

#include "flow/pit_level.hpp"

#include <orvo/flow.h>

namespace flow {

// width sets the pit-filling depth; trace_length, raise and seed steer the paths.
using Parameters = ::FlowParameters;

// The same level as colour transport's; a new level clears its mask with the handler's fill.
using LaplacianLevel = pit_filling::LaplacianLevel<Parameters, pit_filling::MaskZeroing::handler_fill>;

}  // namespace flow
