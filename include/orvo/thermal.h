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

ORVO_STATIC_ASSERT(sizeof(ThermalParameters) == 44, "ThermalParameters is 44 bytes");
ORVO_STATIC_ASSERT(offsetof(ThermalParameters, height) == 4, "height at 4");
ORVO_STATIC_ASSERT(offsetof(ThermalParameters, amount) == 8, "amount at 8");
ORVO_STATIC_ASSERT(offsetof(ThermalParameters, weathering_rate) == 12, "weathering_rate at 12");
ORVO_STATIC_ASSERT(offsetof(ThermalParameters, weathering_character) == 16, "weathering_character at 16");
ORVO_STATIC_ASSERT(offsetof(ThermalParameters, talus_angle) == 20, "talus_angle at 20");
ORVO_STATIC_ASSERT(offsetof(ThermalParameters, feature_size) == 24, "feature_size at 24");
ORVO_STATIC_ASSERT(offsetof(ThermalParameters, world_size) == 28, "world_size at 28");
ORVO_STATIC_ASSERT(offsetof(ThermalParameters, height_scale) == 32, "height_scale at 32");
ORVO_STATIC_ASSERT(offsetof(ThermalParameters, transit_loss) == 36, "transit_loss at 36");
ORVO_STATIC_ASSERT(offsetof(ThermalParameters, use_weathering_mask) == 40, "use_weathering_mask at 40");
ORVO_STATIC_ASSERT(offsetof(ThermalParameters, use_loss_mask) == 41, "use_loss_mask at 41");
ORVO_STATIC_ASSERT(offsetof(ThermalParameters, reserved) == 42, "reserved at 42");

/* Weathers the steep slopes of heights into loose material, moves it downhill and settles it.
 * heights (width x height floats) is read and written; loose and weathered are written (their
 * input content does not matter); weathering_mask and loss_mask are optional per-cell factors
 * (null: not used). Returns 0 done, 1 cancelled by the host (the grids still hold the work
 * done), 2 not enough device memory, 3 failure (also for a null queue, heights, loose,
 * weathered or parameters, and for an amount, feature_size or world_size that is not finite or
 * an iteration count that is not a number or exceeds 32 bits, in which cases no callback is
 * called). */
ORVO_API ExportStatus ThermalSimulation(QueueHandle queue, float* heights, float* loose, float* weathered,
                                        float* weathering_mask, float* loss_mask,
                                        const ThermalParameters* parameters, const HostCallbacks* callbacks);

#endif
