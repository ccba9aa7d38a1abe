/* Lighting and shading: Shade and SunLightIntegral. */
#ifndef ORVO_LIGHTING_H
#define ORVO_LIGHTING_H

#include "common.h"

/* Settings of the lighting operations, 120 bytes, little-endian. A flag is on when its byte is
 * non-zero. The record is read, never written. */
typedef struct LightingParameters {
    int32_t width;                  /* grid columns: the row length of every grid */
    int32_t height;                 /* grid rows */
    float terrain_size;             /* horizontal extent of the grid in world units */
    float height_scale;             /* world height of one height unit */
    float sun_direction[3];         /* vector towards the sun, z up; used as given (not normalised) */
    int32_t sun_disk_mode;          /* -4 or -8: fixed patterns; n >= 0: a centre sample and n rings */
    float sun_angular_size;         /* angular size of the sun disk, degrees */
    int32_t ao_mode;                /* 0: ray-traced ambient occlusion; otherwise hybrid */
    int32_t ao_subdivisions;        /* icosphere subdivisions of the ambient directions (ray-traced) */
    int32_t hybrid_ao_subdivisions; /* icosphere subdivisions in hybrid mode */
    int32_t hybrid_ao_levels;       /* pyramid levels of the hybrid occlusion, the full grid included; at
                                       most 1 + log2 of the smaller extent (rounded down) are used */
    float intensity;                /* overall light intensity */
    float sun_intensity;            /* intensity of the sun light */
    float sky_intensity;            /* intensity of the sky light */
    float sun_color[3];             /* red, green, blue */
    float sky_color[3];             /* red, green, blue */
    float output_multiplier;        /* colour multiplier when no multiplier grids are used */
    int32_t first_day;              /* first day of the year (sun-light integral) */
    int32_t last_day;               /* last day of the year (sun-light integral) */
    float latitude;                 /* degrees (sun-light integral) */
    float azimuth_offset;           /* added to the solar azimuth, degrees (sun-light integral) */
    float extinction;               /* atmospheric extinction of the sample weights (sun-light integral) */
    uint8_t sun_enabled;            /* direct sun light on */
    uint8_t sky_enabled;            /* sky light on */
    uint8_t shadows_enabled;        /* sun shadows traced */
    uint8_t ao_enabled;             /* ambient occlusion applied */
    uint8_t keep_given_ao;          /* ambient_occlusion is the host's input, not computed */
    uint8_t padding[3];             /* never read */
} LightingParameters;

ORVO_STATIC_ASSERT(sizeof(LightingParameters) == 120, "LightingParameters is 120 bytes");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, height) == 4, "height at 4");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, terrain_size) == 8, "terrain_size at 8");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, height_scale) == 12, "height_scale at 12");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, sun_direction) == 16, "sun_direction at 16");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, sun_disk_mode) == 28, "sun_disk_mode at 28");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, sun_angular_size) == 32, "sun_angular_size at 32");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, ao_mode) == 36, "ao_mode at 36");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, ao_subdivisions) == 40, "ao_subdivisions at 40");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, hybrid_ao_subdivisions) == 44, "hybrid_ao_subdivisions at 44");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, hybrid_ao_levels) == 48, "hybrid_ao_levels at 48");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, intensity) == 52, "intensity at 52");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, sun_intensity) == 56, "sun_intensity at 56");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, sky_intensity) == 60, "sky_intensity at 60");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, sun_color) == 64, "sun_color at 64");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, sky_color) == 76, "sky_color at 76");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, output_multiplier) == 88, "output_multiplier at 88");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, first_day) == 92, "first_day at 92");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, last_day) == 96, "last_day at 96");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, latitude) == 100, "latitude at 100");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, azimuth_offset) == 104, "azimuth_offset at 104");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, extinction) == 108, "extinction at 108");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, sun_enabled) == 112, "sun_enabled at 112");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, sky_enabled) == 113, "sky_enabled at 113");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, shadows_enabled) == 114, "shadows_enabled at 114");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, ao_enabled) == 115, "ao_enabled at 115");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, keep_given_ao) == 116, "keep_given_ao at 116");
ORVO_STATIC_ASSERT(offsetof(LightingParameters, padding) == 117, "padding at 117");

/* Lights a heightfield. Every array holds width x height floats, row after row.
 * heights: read. diffuse: written when the sun is on (then required). sun_visibility: written
 * when sun and shadows are on (then required). ambient_occlusion: required with sky and ambient
 * occlusion on; written then unless keep_given_ao, in which case it is the host's input.
 * color_r/g/b: always written (required). multiplier_r/g/b: per-cell colour factors, used only
 * when all three are given (output_multiplier is then ignored). An array no stage writes comes
 * back as passed.
 * Returns 0 done, 2 not enough device memory, 3 failure; a null queue, record or required array,
 * a size of zero or less, or an ambient subdivision count of 14 or more when the ambient
 * occlusion is computed, give 3 before any callback. Never 1. */
ORVO_API ExportStatus Shade(QueueHandle queue, float* heights, float* diffuse, float* sun_visibility,
                            float* ambient_occlusion, float* color_r, float* color_g, float* color_b,
                            float* multiplier_r, float* multiplier_g, float* multiplier_b,
                            const LightingParameters* params, const HostCallbacks* callbacks) ORVO_NOEXCEPT;

/* The direct sun a heightfield receives over the days first_day to last_day of the year (across
 * the year's end when last_day < first_day) at the given latitude (degrees, positive north):
 * per cell, the atmospherically weighted cosine between the surface and about two thousand sun
 * positions spread over those days, counted where the sun reaches the cell unshadowed. Reads
 * width, height, terrain_size, height_scale, first_day, last_day, latitude, azimuth_offset (added
 * to the sun's azimuth, degrees; 0: north along -y, east along +x) and extinction (0: no
 * attenuation). heights: read; sun_exposure: written whole (0 or more), width x height floats each.
 * The callbacks are not called on success; a failure's message goes to the error slot of the
 * given record (with a null record, to the one the lighting operations last stored).
 * Returns 0 done, 2 not enough device memory, 3 failure; a null queue, array or record, a width
 * or height below 2 or above 65535, a range of less than one day, or an extinction that is
 * negative or not finite give 3 before any work. Never 1. */
ORVO_API ExportStatus SunLightIntegral(QueueHandle queue, float* heights, float* sun_exposure,
                                       const LightingParameters* params, const HostCallbacks* callbacks) ORVO_NOEXCEPT;

#endif
