/* Mesh and point-cloud rasterization into height grids: MeshRasterizer_RenderMesh,
 * MeshRasterizer_RenderPointCloud, MeshRasterizer_RenderMeshWithTriplanarDisplacement and
 * MeshRasterizer_ComputeTangentSpaceNormals. */
#ifndef ORVO_MESH_H
#define ORVO_MESH_H

#include "common.h"

/* Settings of the mesh exports, 56 bytes, little-endian. A flag is on when its byte is non-zero. */
typedef struct MeshRasterizerParameters {
    int32_t width;            /* grid columns W */
    int32_t height;           /* grid rows H */
    int32_t point_count;      /* number of cloud points (point clouds only) */
    float height_scale;       /* vertical extent of the fitted mesh as a fraction of W */
    float rotation_x;         /* degrees about the mesh x axis */
    float rotation_y;         /* degrees about the mesh y axis (turned the other way) */
    float rotation_z;         /* degrees about the mesh z axis */
    float zoom;               /* factor on the fit scale */
    float offset_x;           /* horizontal shift in units of W */
    float offset_y;           /* row shift in units of H, subtracted */
    float height_offset;      /* added to the normalised heights; ground level of the drop */
    float displacement_scale; /* multiplier of the triplanar displacement */
    float displacement_bias;  /* added to the blended displacement sample before the multiplier */
    uint8_t displacement_mode; /* selects the horizontal-push displacement variant */
    uint8_t drop_to_ground;    /* moves the mesh down until its lowest vertex is at height_offset */
    uint8_t supersample;       /* 2x supersampling: the record's width and height are left doubled */
    uint8_t reserved;          /* never read */
} MeshRasterizerParameters;

ORVO_STATIC_ASSERT(sizeof(MeshRasterizerParameters) == 56, "MeshRasterizerParameters is 56 bytes");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerParameters, height) == 4, "height at 4");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerParameters, point_count) == 8, "point_count at 8");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerParameters, height_scale) == 12, "height_scale at 12");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerParameters, rotation_x) == 16, "rotation_x at 16");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerParameters, rotation_y) == 20, "rotation_y at 20");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerParameters, rotation_z) == 24, "rotation_z at 24");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerParameters, zoom) == 28, "zoom at 28");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerParameters, offset_x) == 32, "offset_x at 32");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerParameters, offset_y) == 36, "offset_y at 36");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerParameters, height_offset) == 40, "height_offset at 40");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerParameters, displacement_scale) == 44, "displacement_scale at 44");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerParameters, displacement_bias) == 48, "displacement_bias at 48");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerParameters, displacement_mode) == 52, "displacement_mode at 52");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerParameters, drop_to_ground) == 53, "drop_to_ground at 53");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerParameters, supersample) == 54, "supersample at 54");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerParameters, reserved) == 55, "reserved at 55");

/* A vertex position or normal: x, y, z and a fourth float that is never read. 16 bytes; the
 * library reads the entries word by word, so 4-byte alignment suffices. */
typedef struct MeshRasterizerVector {
    float x;
    float y;
    float z;
    float unused;
} MeshRasterizerVector;

/* A triangle: three vertex indices, each below the vertex count, and a word never read. 16 bytes. */
typedef struct MeshRasterizerTriangle {
    uint32_t vertex[3];
    uint32_t unused;
} MeshRasterizerTriangle;

ORVO_STATIC_ASSERT(sizeof(MeshRasterizerVector) == 16, "MeshRasterizerVector is 16 bytes");
ORVO_STATIC_ASSERT(sizeof(MeshRasterizerTriangle) == 16, "MeshRasterizerTriangle is 16 bytes");

/* A triangle mesh, 40 bytes on a 64-bit host. x runs along the grid's columns, y along its rows,
 * z is the height. The arrays are read, never written. */
typedef struct MeshRasterizerMesh {
    const MeshRasterizerVector* vertices;    /* vertex_count positions */
    uint32_t vertex_count;
    uint32_t reserved1;                      /* never read */
    const MeshRasterizerTriangle* triangles; /* triangle_count triangles */
    uint32_t triangle_count;
    uint32_t reserved2;                      /* never read */
    const MeshRasterizerVector* normals;     /* vertex_count normals (triplanar displacement only) */
} MeshRasterizerMesh;

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
ORVO_STATIC_ASSERT(sizeof(MeshRasterizerMesh) == 40, "MeshRasterizerMesh is 40 bytes");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerMesh, vertex_count) == 8, "vertex_count at 8");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerMesh, triangles) == 16, "triangles at 16");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerMesh, triangle_count) == 24, "triangle_count at 24");
ORVO_STATIC_ASSERT(offsetof(MeshRasterizerMesh, normals) == 32, "normals at 32");
#endif

/* A point of a cloud in grid coordinates: column x, row y, height z. 12 bytes. */
typedef struct MeshRasterizerCloudPoint {
    float x;
    float y;
    float z;
} MeshRasterizerCloudPoint;

ORVO_STATIC_ASSERT(sizeof(MeshRasterizerCloudPoint) == 12, "MeshRasterizerCloudPoint is 12 bytes");

/* Where a cell's ray met the height grid in the tangent-space bake, in cells: x, then y. 8 bytes. */
typedef struct MeshRasterizerLookupPosition {
    float x;
    float y;
} MeshRasterizerLookupPosition;

ORVO_STATIC_ASSERT(sizeof(MeshRasterizerLookupPosition) == 8, "MeshRasterizerLookupPosition is 8 bytes");

/* Fits the mesh into the grid (its bounding box scaled to the tightest of width, height and
 * width x height_scale, turned by the three angles about its centre, zoomed and shifted; with
 * drop_to_ground lowered until its lowest vertex lies at height_offset) and draws every triangle
 * into heights, keeping the larger height per cell. Heights are in units of width x height_scale
 * cells. ids (may be null) receives, where a triangle won a cell, a random value in [0, 1] of that
 * triangle. heights and ids hold width x height floats, row after row; cells no triangle reaches
 * keep their values. With supersample the work runs on a grid of twice the width and height and is
 * averaged back down in 2 x 2 blocks, and the record's width and height are left doubled (set
 * them back before calling again). A triangle whose bounding box holds 2^28 cells or more is not
 * drawn.
 * Returns 0 done, 2 not enough device memory, 3 failure, never 1. 3 without any callback for a
 * null queue, mesh, heights or record, a null vertex or triangle array with a non-zero count, a
 * width or height below 1 (or above 2^30 - 1 with supersample), or a height_scale that is zero or
 * not finite; 2 without any callback for an estimate beyond 63 bits. A vertex index at or beyond
 * vertex_count fails with 3 and an "Error: ..." message before anything is written. */
ORVO_API ExportStatus MeshRasterizer_RenderMesh(QueueHandle queue, const MeshRasterizerMesh* mesh, float* heights,
                                                float* ids, MeshRasterizerParameters* params,
                                                const HostCallbacks* callbacks) ORVO_NOEXCEPT;

/* Triangulates the cloud's points in the grid plane (a Delaunay triangulation) and draws the
 * triangles into heights with the points' z interpolated linearly, by plain stores (no depth test).
 * Point positions are cells (column x, row y) and z is written unchanged; points with a coordinate
 * below 1, or at or beyond the last cell (width - 1, height - 1), are moved well outside the grid,
 * so the triangles reaching them are clipped at its border. Of identical points the first is
 * used. ids (may be null) receives each covered cell's triangle random value in [0, 1]. With all
 * three colour grids c1, c2, c3 given, each triangle takes the colour its majority of thirteen
 * samples reads from them, written into every cell it covers; with any of them null none is read
 * or written, and a triangle whose bounding box holds 2^28 cells or more is not drawn. All grids
 * hold width x height floats; cells no triangle covers keep their values. params supplies width,
 * height and point_count and is not written.
 * Returns 0 done, 2 not enough device memory, 3 failure, never 1. 3 without any callback for a
 * null queue, points, heights or record, a negative point_count or a width or height below 1. Fewer
 * than three points off one line fail with 3 and "Error: not triangulation", nothing written. */
ORVO_API ExportStatus MeshRasterizer_RenderPointCloud(QueueHandle queue, const MeshRasterizerCloudPoint* points,
                                                      float* heights, float* ids, float* c1, float* c2, float* c3,
                                                      MeshRasterizerParameters* params,
                                                      const HostCallbacks* callbacks) ORVO_NOEXCEPT;

/* Draws a mesh given in normalised grid coordinates (x a fraction of the width, y of the height,
 * z in grid widths) into heights, keeping the larger height per cell, after pushing every vertex
 * by three displacement maps: map_xy, map_xz and map_yz (width x height floats each) are read at
 * the vertex's projections onto those planes and blended by the weights of its normal (mesh
 * normals: |n| per component with displacement_mode set, n^4 otherwise), displacement_bias added
 * and displacement_scale applied. With displacement_mode the vertex moves horizontally along the
 * horizontal part of its normal made unit length; otherwise along the normal as given (its length
 * scales the push). Heights are in units of width x height_scale cells. Triangles whose corners
 * run clockwise on the grid (rows running downwards) are not drawn. supersample works as for
 * MeshRasterizer_RenderMesh, leaving the record's width and height doubled.
 * Returns 0 done, 2 not enough device memory, 3 failure, never 1. 3 without any callback for a
 * null queue, mesh, heights, map or record, a null vertex, triangle or normal array with a non-zero
 * count, a width or height below 1 (or above 2^30 - 1 with supersample), or a height_scale that is
 * zero or not finite; 2 without any callback for an estimate beyond 63 bits. A vertex index at or
 * beyond vertex_count fails with 3 and an "Error: ..." message before anything is written. */
ORVO_API ExportStatus MeshRasterizer_RenderMeshWithTriplanarDisplacement(QueueHandle queue,
                                                                         const MeshRasterizerMesh* mesh,
                                                                         float* heights, float* map_xy,
                                                                         float* map_xz, float* map_yz,
                                                                         MeshRasterizerParameters* params,
                                                                         const HostCallbacks* callbacks) ORVO_NOEXCEPT;

/* Bakes the height grid heights (width x height floats, in units of width x height_scale cells;
 * read only) into a tangent-space normal map of a mesh in normalised grid coordinates laid over
 * it. Per cell: the front-facing triangle drawn there, its point above the cell centre, the ray
 * from there along the interpolated vertex normal to the height surface, and the surface normal
 * at the hit expressed in the interpolated tangent (normal_x), bitangent (normal_y) and normal
 * (normal_z), each encoded as 0.5 + 0.5 x component; lookup_positions receives the hit's (x, y),
 * clamped to [0, width - 1] x [0, height - 1]. A cell no triangle covers gets (0.5, 0.5, 1.0) and
 * its centre, clamped the same way. The record is not written; supersample changes nothing here
 * but the memory needed.
 * Returns 0 done, 2 not enough device memory, 3 failure, never 1. 3 without any callback for a
 * null queue, mesh, heights, output or record, a null vertex or triangle array with a non-zero
 * count, a width or height below 1 (or above 2^30 - 1 with supersample), or a height_scale that is
 * zero or not finite; 2 without any callback for an estimate beyond 63 bits. A vertex index at or
 * beyond vertex_count fails with 3 and an "Error: ..." message before anything is written. */
ORVO_API ExportStatus MeshRasterizer_ComputeTangentSpaceNormals(QueueHandle queue, const MeshRasterizerMesh* mesh,
                                                                const float* heights, float* normal_x,
                                                                float* normal_y, float* normal_z,
                                                                MeshRasterizerLookupPosition* lookup_positions,
                                                                MeshRasterizerParameters* params,
                                                                const HostCallbacks* callbacks) ORVO_NOEXCEPT;

#endif
