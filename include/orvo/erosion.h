/* Particle erosion: ParallelErosionSimulation. */
#ifndef ORVO_EROSION_H
#define ORVO_EROSION_H

#include "common.h"

/* Settings of particle erosion, 84 bytes, little-endian, 21 four-byte fields. */
typedef struct ParallelErosionParameters {
    int32_t width;              /* grid width in cells (columns): the row length of every grid */
    int32_t height;             /* grid height in cells (rows) */
    float world_size;           /* horizontal extent of the grid; world_size / width is the cell size */
    float height_scale;         /* vertical scale: a cell's length in height units is world_size / (width x height_scale) */
    float feature_length;       /* in the unit of world_size: sets the number of pyramid levels */
    uint32_t unused5;           /* not read */
    float iterations;           /* base iteration count of a level */
    uint32_t ignored7;          /* not read: the library's copy is set to 0 */
    uint32_t seed;              /* random seed of the direction table and the particle spawns */
    float cut_strength;         /* base of the per-level cut factor; also scales the constant cut */
    uint32_t unused10;          /* not read */
    float shaping_strength;     /* base of the per-level shaping factor; shaping runs only above 0 */
    float shaping_balance;      /* scales the slope and curvature terms of the shaping */
    float level_offset;         /* shifts the shaping schedule: 0 for none */
    float deposit_slope_factor; /* slope factor of the deposit test against the deposit angle */
    float deposit_angle;        /* degrees */
    float gentle_fill;          /* strength of the extra fill on slopes gentler than gentle_angle */
    float gentle_angle;         /* degrees */
    float slope_fill;           /* strength of the extra fill near slope_angle */
    float slope_angle;          /* degrees */
    float cut_blend;            /* blend of the cut between the drop term and the constant term */
} ParallelErosionParameters;

ORVO_STATIC_ASSERT(sizeof(ParallelErosionParameters) == 84, "ParallelErosionParameters is 84 bytes");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, height) == 4, "height at 4");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, world_size) == 8, "world_size at 8");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, height_scale) == 12, "height_scale at 12");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, feature_length) == 16, "feature_length at 16");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, unused5) == 20, "unused5 at 20");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, iterations) == 24, "iterations at 24");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, ignored7) == 28, "ignored7 at 28");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, seed) == 32, "seed at 32");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, cut_strength) == 36, "cut_strength at 36");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, unused10) == 40, "unused10 at 40");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, shaping_strength) == 44, "shaping_strength at 44");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, shaping_balance) == 48, "shaping_balance at 48");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, level_offset) == 52, "level_offset at 52");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, deposit_slope_factor) == 56, "deposit_slope_factor at 56");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, deposit_angle) == 60, "deposit_angle at 60");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, gentle_fill) == 64, "gentle_fill at 64");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, gentle_angle) == 68, "gentle_angle at 68");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, slope_fill) == 72, "slope_fill at 72");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, slope_angle) == 76, "slope_angle at 76");
ORVO_STATIC_ASSERT(offsetof(ParallelErosionParameters, cut_blend) == 80, "cut_blend at 80");

/* Erodes heights with particles traced on a pyramid of levels, from the coarsest down.
 * heights (width x height floats) is read and written; flow_map, deposition_map and
 * erosion_map are outputs (their input content does not matter): trail points per cell scaled
 * into 0 ... 1, deposited depth, eroded depth. layer is an optional per-cell spawn probability
 * (null: spawn everywhere), never written. reserved is never read. The text "1" goes through
 * the info callback before anything else. Returns 0 done, 1 cancelled by the host (the grids
 * hold the state reached), 2 not enough device memory, 3 failure (also for a null queue,
 * heights, flow_map, deposition_map, erosion_map or parameters, a width or height of 0 or
 * less, or an iterations count that is not finite or reaches 2^31, in which case no callback
 * but the "1" is called). */
ORVO_API ExportStatus ParallelErosionSimulation(QueueHandle queue, float* heights, float* layer, float* flow_map,
                                                float* deposition_map, void* reserved, float* erosion_map,
                                                const ParallelErosionParameters* parameters,
                                                const HostCallbacks* callbacks) ORVO_NOEXCEPT;

#endif
