/* Flow tracing: FlowSimulation. */
#ifndef ORVO_FLOW_H
#define ORVO_FLOW_H

#include "common.h"

/* Settings of flow tracing, 20 bytes, little-endian, no padding. */
typedef struct FlowParameters {
    int32_t width;      /* grid width in cells (columns); also sets the depth of the pit-filling pyramid */
    int32_t height;     /* grid height in cells (rows) */
    float trace_length; /* steps of a long trace per cell of width */
    float raise;        /* raise of the traced surface per visit, in units of 0.00001 */
    uint32_t seed;      /* seed of every random sequence of the operation; 0 is a valid seed */
} FlowParameters;

ORVO_STATIC_ASSERT(sizeof(FlowParameters) == 20, "FlowParameters is 20 bytes");
ORVO_STATIC_ASSERT(offsetof(FlowParameters, height) == 4, "height at 4");
ORVO_STATIC_ASSERT(offsetof(FlowParameters, trace_length) == 8, "trace_length at 8");
ORVO_STATIC_ASSERT(offsetof(FlowParameters, raise) == 12, "raise at 12");
ORVO_STATIC_ASSERT(offsetof(FlowParameters, seed) == 16, "seed at 16");

/* Computes a flow map of heights over a pit-filled copy of the terrain.
 * heights (width x height floats) is read and never changed; flow_map receives the result;
 * seed_mask is an optional per-cell seeding probability (null: every cell seeds).
 * Returns 0 done, 1 cancelled by the host, 2 not enough device memory, 3 failure (also, with
 * no callback called, for a null queue, heights, flow_map or parameters, a width or height of
 * zero or less, a grid of 2^31 cells or more, or a trace_length that is not finite or whose
 * step count width x trace_length + 2 reaches 2^31). */
ORVO_API ExportStatus FlowSimulation(QueueHandle queue, float* heights, float* flow_map, float* seed_mask,
                                     const FlowParameters* parameters, const HostCallbacks* callbacks) ORVO_NOEXCEPT;

#endif
