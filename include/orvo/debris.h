/* Debris scattering: DebrisSimulation. */
#ifndef ORVO_DEBRIS_H
#define ORVO_DEBRIS_H

#include "common.h"

/* Settings of the debris scattering, 48 bytes, little-endian. */
typedef struct DebrisParameters {
    uint32_t grid_size;      /* N: each of the four grids holds N x N floats, row after row */
    float world_size;        /* side of the terrain square in world units */
    float height_range;      /* world units that a height of 1.0 stands for */
    uint32_t particle_count; /* rocks scattered, in batches of 1024; below 2^31 (more is refused) */
    float max_size;          /* rock size at the top of the size range, world units */
    float min_size;          /* rock size at the bottom of the size range, world units */
    float friction;          /* friction coefficient of the sliding step */
    float restitution;       /* bounce factor where a rock runs into rising ground */
    float reserved;          /* never read */
    uint8_t render_resting;  /* 0: a rock that never moved is not stamped; else it is */
    uint8_t padding[3];      /* never read */
    uint32_t prefer_small;   /* nonzero: sizes biased toward min_size */
    uint32_t seed;           /* seed of the particle batches and of the two noise tables */
} DebrisParameters;

ORVO_STATIC_ASSERT(sizeof(DebrisParameters) == 48, "DebrisParameters is 48 bytes");
ORVO_STATIC_ASSERT(offsetof(DebrisParameters, world_size) == 4, "world_size at 4");
ORVO_STATIC_ASSERT(offsetof(DebrisParameters, height_range) == 8, "height_range at 8");
ORVO_STATIC_ASSERT(offsetof(DebrisParameters, particle_count) == 12, "particle_count at 12");
ORVO_STATIC_ASSERT(offsetof(DebrisParameters, max_size) == 16, "max_size at 16");
ORVO_STATIC_ASSERT(offsetof(DebrisParameters, min_size) == 20, "min_size at 20");
ORVO_STATIC_ASSERT(offsetof(DebrisParameters, friction) == 24, "friction at 24");
ORVO_STATIC_ASSERT(offsetof(DebrisParameters, restitution) == 28, "restitution at 28");
ORVO_STATIC_ASSERT(offsetof(DebrisParameters, reserved) == 32, "reserved at 32");
ORVO_STATIC_ASSERT(offsetof(DebrisParameters, render_resting) == 36, "render_resting at 36");
ORVO_STATIC_ASSERT(offsetof(DebrisParameters, prefer_small) == 40, "prefer_small at 40");
ORVO_STATIC_ASSERT(offsetof(DebrisParameters, seed) == 44, "seed at 44");

/* Scatters particle_count rocks over the terrain, lets each slide downhill and stamps it.
 * heights (N x N): in the terrain, out raised wherever a rock stands higher; debris: out the
 * random value in [0, 1] of the rock that raised a cell, else 0; mask: out 1 where debris > 0,
 * else 0; tracks: cells a particle occupied receive its speed x 0.001, the others keep the
 * host's values. Reports progress 0 once and nothing else on success. Returns 0 done, 2 a
 * device memory-allocation failure, 3 any other failure (message through error); 3 without any
 * callback and with the grids untouched for a null queue, grid or record, grid_size 0, a
 * particle_count of 2^31 or more,
 * world_size, height_range or max_size not positive and finite, min_size negative or not
 * finite, N / world_size, the slope factor N x 0.5 x height_range / world_size or the height
 * scale world_size / (N x height_range) not positive and finite, and a largest rock,
 * max(min_size, max_size) x N / world_size, of 21845 pixels or more. */
ORVO_API ExportStatus DebrisSimulation(QueueHandle queue, float* heights, float* debris, float* mask, float* tracks,
                                       const DebrisParameters* params, const HostCallbacks* callbacks) ORVO_NOEXCEPT;

#endif
