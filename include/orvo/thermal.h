/* Thermal weathering: ThermalSimulation. */
#ifndef ORVO_THERMAL_H
#define ORVO_THERMAL_H

#include "common.h"

/* Settings of thermal weathering, 44 bytes, little-endian. */
typedef struct ThermalParameters {
    int32_t width;                /* grid width in cells (columns): the row length of every grid */
    int32_t height;               /* grid height in cells (rows) */
    float amount;                 /* iteration amount: each level runs up to amount x 2560 iterations */
    float weathering_rate;        /* factor of the amount weathered per iteration */
    float weathering_character;   /* 0: uniform, 0.25: proportional to slope, 1: only convex cells */
    float talus_angle;            /* critical slope angle in degrees */
    float feature_size;           /* horizontal length (world units) that sets the pyramid depth */
    float world_size;             /* horizontal extent of the whole grid in world units */
    float height_scale;           /* vertical scale of the heights */
    float transit_loss;           /* fraction of moving loose material lost in transit */
    uint8_t use_weathering_mask;  /* non-zero: weathering_mask is used (when given) */
    uint8_t use_loss_mask;        /* non-zero: loss_mask is used (when given) */
    uint8_t reserved[2];          /* never read */
} ThermalParameters;

/* Weathers the steep slopes of heights into loose material, moves it downhill and settles it.
 * heights (width x height floats) is read and written; loose and weathered are written (their
 * input content does not matter); weathering_mask and loss_mask are optional per-cell factors
 * (null: not used). Returns 0 done, 1 cancelled by the host (the grids still hold the work
 * done), 2 not enough device memory, 3 failure (also for a null queue, heights, loose,
 * weathered or parameters, in which case no callback is called). */
ORVO_API ExportStatus ThermalSimulation(QueueHandle queue, float* heights, float* loose, float* weathered,
                                        float* weathering_mask, float* loss_mask,
                                        const ThermalParameters* parameters, const HostCallbacks* callbacks);

#endif
