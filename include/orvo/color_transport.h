/* Colour transport: ColorTransportSimulation. */
#ifndef ORVO_COLOR_TRANSPORT_H
#define ORVO_COLOR_TRANSPORT_H

#include "common.h"

/* Settings of colour transport, 36 bytes, little-endian. */
typedef struct ColorTransportParameters {
    int32_t width;          /* grid width in cells (columns); also sets the depth of the pit-filling pyramid */
    int32_t height;         /* grid height in cells (rows) */
    float trace_length;     /* length budget of the full paths per cell of width */
    float color_inertia;    /* weight of a cell's own colour in the per-batch blend */
    float blend;            /* share of the way to the blended colour taken per batch */
    float raise;            /* raise of the traced heights per path visit, in units of 0.00001 */
    float carry_length;     /* how far a path carries a picked-up colour before picking up again */
    uint8_t straight_paths; /* non-zero: paths take no random turns */
    uint8_t padding[3];     /* never read */
    uint32_t seed;          /* seed of every random draw; 0 is a valid seed */
} ColorTransportParameters;

ORVO_STATIC_ASSERT(sizeof(ColorTransportParameters) == 36, "ColorTransportParameters is 36 bytes");
ORVO_STATIC_ASSERT(offsetof(ColorTransportParameters, height) == 4, "height at 4");
ORVO_STATIC_ASSERT(offsetof(ColorTransportParameters, trace_length) == 8, "trace_length at 8");
ORVO_STATIC_ASSERT(offsetof(ColorTransportParameters, color_inertia) == 12, "color_inertia at 12");
ORVO_STATIC_ASSERT(offsetof(ColorTransportParameters, blend) == 16, "blend at 16");
ORVO_STATIC_ASSERT(offsetof(ColorTransportParameters, raise) == 20, "raise at 20");
ORVO_STATIC_ASSERT(offsetof(ColorTransportParameters, carry_length) == 24, "carry_length at 24");
ORVO_STATIC_ASSERT(offsetof(ColorTransportParameters, straight_paths) == 28, "straight_paths at 28");
ORVO_STATIC_ASSERT(offsetof(ColorTransportParameters, padding) == 29, "padding at 29");
ORVO_STATIC_ASSERT(offsetof(ColorTransportParameters, seed) == 32, "seed at 32");

/* Carries the colours of three colour grids downhill over the pit-filled heights.
 * heights (width x height floats) is read and never changed; color0, color1 and color2 are
 * read and changed in place; seed_mask (per-cell seeding probability) and length_mask
 * (per-cell factor on path length) are optional (null: not used) and never changed.
 * Returns 0 done, 1 cancelled by the host, 2 not enough device memory, 3 failure (also, with
 * no callback called, for a null queue, heights, colour grid or parameters, a width or height
 * of zero or less, or a grid of 2^31 cells or more). */
ORVO_API ExportStatus ColorTransportSimulation(QueueHandle queue, float* heights, float* color0, float* color1,
                                               float* color2, float* seed_mask, float* length_mask,
                                               const ColorTransportParameters* parameters,
                                               const HostCallbacks* callbacks);

#endif
