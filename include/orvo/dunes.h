/* Wind-driven dunes: DuneSimulation. */
#ifndef ORVO_DUNES_H
#define ORVO_DUNES_H

#include "common.h"

/* Settings of the dune simulation, 36 bytes, little-endian. */
typedef struct DuneParameters {
    int32_t width;        /* columns of the three grids */
    int32_t height;       /* rows of the three grids; the grid must be square */
    float duration;       /* simulated time: ceil(duration x 2560) time steps */
    uint8_t reserved1[4]; /* never read */
    uint8_t reserved2[4]; /* never read */
    float angle;          /* angle of repose in degrees: the avalanche threshold */
    float detail_size;    /* never read */
    float terrain_size;   /* horizontal extent of the grid in world units */
    float height_scale;   /* vertical scale of the height values */
} DuneParameters;

ORVO_STATIC_ASSERT(sizeof(DuneParameters) == 36, "DuneParameters is 36 bytes");
ORVO_STATIC_ASSERT(offsetof(DuneParameters, height) == 4, "height at 4");
ORVO_STATIC_ASSERT(offsetof(DuneParameters, duration) == 8, "duration at 8");
ORVO_STATIC_ASSERT(offsetof(DuneParameters, reserved1) == 12, "reserved1 at 12");
ORVO_STATIC_ASSERT(offsetof(DuneParameters, reserved2) == 16, "reserved2 at 16");
ORVO_STATIC_ASSERT(offsetof(DuneParameters, angle) == 20, "angle at 20");
ORVO_STATIC_ASSERT(offsetof(DuneParameters, detail_size) == 24, "detail_size at 24");
ORVO_STATIC_ASSERT(offsetof(DuneParameters, terrain_size) == 28, "terrain_size at 28");
ORVO_STATIC_ASSERT(offsetof(DuneParameters, height_scale) == 32, "height_scale at 32");

/* Moves the sand layer over the ground under a constant wind along +x and draws a map of
 * transport streaks. height (width x height floats): in the ground, out ground plus sand; sand:
 * in and out the sand thickness; output: out the streak map (all zero after a cancelled run).
 * Sends "Execution time: {} ms" through info. Returns 0 done (also when the host cancelled),
 * 2 not enough device memory, 3 failure; 3 without any callback for a null queue, grid or
 * record, a grid that is not square, has a side below 26 or 2^31 cells or more, a cell size
 * terrain_size / (width x height_scale) or its reciprocal that is not positive and finite, or
 * a NaN angle. */
ORVO_API ExportStatus DuneSimulation(QueueHandle queue, float* height, float* sand, float* output,
                                     const DuneParameters* parameters, const HostCallbacks* callbacks) ORVO_NOEXCEPT;

#endif
