/* Public C interface of the Orvo terrain compute library.
 *
 * A host loads one deliverable (libOrvo.AdaptiveCpp.so), lists devices with GetDevices,
 * creates a queue with CreateSyclQueue and then calls the operations with that queue.
 * Every operation is synchronous: when it returns, its results stand in the host's arrays.
 *
 * Threads. Every export runs on the thread that calls it. A host may call:
 * - operations (ThermalSimulation, ThermalShaper_Process, ...) from several threads at once, the
 *   same operation included, as long as no two calls that overlap use the same queue: each call
 *   reports through its own callbacks record and returns its own status, and an asynchronous
 *   error of one queue fails only the call that waits on that queue;
 * - the device exports (GetDevices, FreeDevices, CreateSyclQueue, DestroySyclQueue,
 *   GetDeviceInfo, FreeDeviceInfo) from any thread, also while operations run on other threads.
 *   The callbacks record of the latest CreateSyclQueue, whichever thread made it, receives the
 *   device layer's messages and the asynchronous errors of every queue.
 * A queue must not be destroyed while a call uses it, and a record or list is freed once. */
#ifndef ORVO_H
#define ORVO_H

#include "orvo/color_transport.h"
#include "orvo/common.h"
#include "orvo/devices.h"
#include "orvo/dunes.h"
#include "orvo/erosion.h"
#include "orvo/filters.h"
#include "orvo/flow.h"
#include "orvo/lighting.h"
#include "orvo/mesh.h"
#include "orvo/thermal.h"
#include "orvo/thermal_shaper.h"

#endif
