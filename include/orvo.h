/* Public C interface of the Orvo terrain compute library.
 *
 * A host loads one deliverable (libOrvo.AdaptiveCpp.so), lists devices with GetDevices,
 * creates a queue with CreateSyclQueue and then calls the operations with that queue.
 * Every operation is synchronous: when it returns, its results stand in the host's arrays. */
#ifndef ORVO_H
#define ORVO_H

#include "orvo/common.h"
#include "orvo/devices.h"
#include "orvo/dunes.h"
#include "orvo/thermal.h"
#include "orvo/thermal_shaper.h"

#endif
