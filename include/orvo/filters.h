/* Filters and generators: MedianFilter, StampInstancer_Populate, Cellular3D_Render. */
#ifndef ORVO_FILTERS_H
#define ORVO_FILTERS_H

#include "common.h"

/* Settings of the median filter, 12 bytes. */
typedef struct MedianFilterParameters {
    uint32_t size;       /* N: the grid holds N x N floats, row after row; 0 does nothing */
    int32_t radius;      /* window radius in cells; above 8 is taken as 8, 0 or below leaves the grid unchanged */
    uint32_t iterations; /* number of passes, below 2^31 (more is refused); 0 leaves the grid unchanged */
} MedianFilterParameters;

ORVO_STATIC_ASSERT(sizeof(MedianFilterParameters) == 12, "MedianFilterParameters is 12 bytes");
ORVO_STATIC_ASSERT(offsetof(MedianFilterParameters, radius) == 4, "radius at 4");
ORVO_STATIC_ASSERT(offsetof(MedianFilterParameters, iterations) == 8, "iterations at 8");

/* Smooths the square grid `data` in place, `iterations` times, with the mean of the median and
 * its two neighbours among the sorted samples of a circular window (the offsets (dx, dy) with
 * dx^2 + dy^2 <= r^2 + 2); cells beyond the edge repeat the edge. A NaN sample ranks above every
 * number: a cell whose window holds at least (samples - 1) / 2 NaN samples becomes NaN.
 * Takes no callbacks record: no memory probe and no announcements; a failure's message goes,
 * like the queue's asynchronous errors, to the record of the latest CreateSyclQueue. Returns 0
 * done (also for size 0), 2 when device memory runs out, 3 for a null queue, grid or record, a
 * size above 2^31 - 1, iterations of 2^31 or more (whatever the size and radius; the grid
 * untouched, no message) or any other failure. */
ORVO_API ExportStatus MedianFilter(QueueHandle queue, float* data, const MedianFilterParameters* parameters) ORVO_NOEXCEPT;

/* Settings of the stamp instancer, 28 bytes; read only. */
typedef struct StampInstancerParameters {
    int32_t width;          /* w: columns of the heights and ids grids */
    int32_t height;         /* h: rows of the heights and ids grids */
    int32_t stamps_width;   /* columns of the stamp array */
    int32_t stamps_height;  /* rows of the stamp array */
    int32_t stamp_width;    /* sw: columns of one stamp */
    int32_t stamp_height;   /* sh: rows of one stamp */
    int32_t instance_count; /* n: records in the instance array */
} StampInstancerParameters;

ORVO_STATIC_ASSERT(sizeof(StampInstancerParameters) == 28, "StampInstancerParameters is 28 bytes");
ORVO_STATIC_ASSERT(offsetof(StampInstancerParameters, stamps_width) == 8, "stamps_width at 8");
ORVO_STATIC_ASSERT(offsetof(StampInstancerParameters, stamp_width) == 16, "stamp_width at 16");
ORVO_STATIC_ASSERT(offsetof(StampInstancerParameters, instance_count) == 24, "instance_count at 24");

/* One placed stamp, 16 bytes. */
typedef struct StampInstance {
    float x;              /* position along a row, in pixels */
    float y;              /* position down the grid, in pixels */
    uint32_t stamp_index; /* stamp k of the stamp array: texels k x sw x sh to (k + 1) x sw x sh - 1 */
    float z;              /* out: the terrain height under the position (host-processor devices only) */
} StampInstance;

ORVO_STATIC_ASSERT(sizeof(StampInstance) == 16, "StampInstance is 16 bytes");
ORVO_STATIC_ASSERT(offsetof(StampInstance, stamp_index) == 8, "stamp_index at 8");
ORVO_STATIC_ASSERT(offsetof(StampInstance, z) == 12, "z at 12");

/* Merges every instance's stamp, raised by the terrain height under the instance, into `heights`
 * by a per-pixel maximum (texels of exactly 0 are transparent) and writes the instance's random id
 * (in (0, 1], fixed by its index) into `ids` where it wins a pixel; under contention the id left
 * at a pixel is one of the winners'. Stamps are centred on the truncated position. Returns 0
 * done, 2 not enough device memory, 3 failure; 3 without any callback for a null queue or record,
 * a null array that would be read, negative sizes or count, instances on a grid without cells,
 * or a stamp_index whose stamp lies beyond the stamp array. */
ORVO_API ExportStatus StampInstancer_Populate(QueueHandle queue, float* heights, float* ids, const float* stamps,
                                              StampInstance* instances, const StampInstancerParameters* parameters,
                                              const HostCallbacks* callbacks) ORVO_NOEXCEPT;

/* Settings of the cellular rendition, 56 bytes; `scale` is written back. */
typedef struct Cellular3DParameters {
    int32_t width;       /* w: columns of the grids */
    int32_t height;      /* h: rows of the grids */
    float scale;         /* cells per unit of extent; at most 512, reduced to keep near 1e8 cells; written back */
    float shrink;        /* gap of occupied cells in cell units, times the mask where one is given */
    float extent_x;      /* the width spans extent_x x scale cells */
    float extent_y;      /* the height spans extent_y x scale cells */
    float extent_z;      /* vertical extent factor */
    float jitter_x;      /* jitter of the feature points along x, in cell units */
    float jitter_y;      /* jitter along y */
    float jitter_z;      /* jitter along z */
    uint32_t seed;       /* added to every cell's hash */
    float z_divisor;     /* divides the vertical cell count */
    float z_multiplier;  /* multiplies the vertical cell count */
    int32_t generator;   /* 0: linear congruential stream; other: xorshift stream */
} Cellular3DParameters;

ORVO_STATIC_ASSERT(sizeof(Cellular3DParameters) == 56, "Cellular3DParameters is 56 bytes");
ORVO_STATIC_ASSERT(offsetof(Cellular3DParameters, scale) == 8, "scale at 8");
ORVO_STATIC_ASSERT(offsetof(Cellular3DParameters, extent_x) == 16, "extent_x at 16");
ORVO_STATIC_ASSERT(offsetof(Cellular3DParameters, jitter_x) == 28, "jitter_x at 28");
ORVO_STATIC_ASSERT(offsetof(Cellular3DParameters, seed) == 40, "seed at 40");
ORVO_STATIC_ASSERT(offsetof(Cellular3DParameters, generator) == 52, "generator at 52");

/* Replaces the normalised heightfield `heights` (1 is the top of the cell grid) by the top of the
 * highest occupied cell over each pixel, and writes that cell's random value into `values` (0
 * where none). `mask` may be null. Writes the scale it used into the record before the memory
 * probe, also when 2 follows. Returns 0 done, 2 not enough device memory, 3 failure; 3 without
 * any callback, the record untouched, for a null queue, heights, values or record, width or
 * height below 1, scale 0 or below, an extent not positive and finite, z_divisor 0, or a vertical
 * cell count scale x z_multiplier x extent_z / z_divisor not positive and finite. */
ORVO_API ExportStatus Cellular3D_Render(QueueHandle queue, float* heights, const float* mask, float* values,
                                        Cellular3DParameters* parameters, const HostCallbacks* callbacks) ORVO_NOEXCEPT;

#endif
