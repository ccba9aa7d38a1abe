/* Thermal shaping: reshapes one heightfield in place on a Laplacian pyramid, lowering
 * convex slopes (or raising concave ones) towards the lowest neighbour, optionally
 * weighted by a mask. */
#ifndef ORVO_THERMAL_SHAPER_H
#define ORVO_THERMAL_SHAPER_H

#include "common.h"

/* Settings of one thermal shaping call, 32 bytes. */
typedef struct ThermalShaperParameters {
    int32_t width;      /* grid width in cells (row length of every grid) */
    int32_t height;     /* grid height in cells (rows) */
    float height_scale; /* vertical scale of the heights; also divides the level-count argument */
    float world_size;   /* horizontal extent of the whole grid */
    float level_scale;  /* multiplies the level-count argument */
    float blend;        /* 0 keeps the input heights, 1 gives the shaped heights */
    float strength;     /* magnitude: pass strength and level-weight ratio; sign: negative shapes
                           the heights as they are, zero or positive shapes the negated heights */
    float detail_scale; /* factor on a level's detail when it is rebuilt from its coarser level */
} ThermalShaperParameters;

ORVO_STATIC_ASSERT(sizeof(ThermalShaperParameters) == 32, "ThermalShaperParameters is 32 bytes");
ORVO_STATIC_ASSERT(offsetof(ThermalShaperParameters, height) == 4, "height at 4");
ORVO_STATIC_ASSERT(offsetof(ThermalShaperParameters, height_scale) == 8, "height_scale at 8");
ORVO_STATIC_ASSERT(offsetof(ThermalShaperParameters, world_size) == 12, "world_size at 12");
ORVO_STATIC_ASSERT(offsetof(ThermalShaperParameters, level_scale) == 16, "level_scale at 16");
ORVO_STATIC_ASSERT(offsetof(ThermalShaperParameters, blend) == 20, "blend at 20");
ORVO_STATIC_ASSERT(offsetof(ThermalShaperParameters, strength) == 24, "strength at 24");
ORVO_STATIC_ASSERT(offsetof(ThermalShaperParameters, detail_scale) == 28, "detail_scale at 28");

/* Shapes `heights` (width x height floats, row-major) in place. `mask` (same size, read only)
 * may be null. Returns 0 done, 2 not enough device memory, 3 any other failure; a null queue,
 * heights or parameters, a size of zero or less, a grid of 2^31 cells or more, a level_scale or
 * height_scale that is not finite, a strength that is not finite over two levels or more, or a
 * pass count that is not a number give 3 without any callback. Never returns 1: the operation
 * cannot be cancelled. */
ORVO_API ExportStatus ThermalShaper_Process(QueueHandle queue, float* heights, float* mask,
                                           const ThermalShaperParameters* parameters,
                                           const HostCallbacks* callbacks);

#endif
