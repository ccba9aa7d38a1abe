// The host records of the mesh exports (orvo/mesh.h) under the rasterizer's own names.
#pragma once

#include <orvo/mesh.h>

namespace mesh_rasterizer {

// The 56-byte settings record every mesh export reads; width and height are signed 32-bit.
using Parameters = ::MeshRasterizerParameters;
// The host's mesh: vertex and triangle arrays of 16-byte entries and their counts.
using Mesh = ::MeshRasterizerMesh;
// A point of a cloud in grid coordinates.
using CloudPoint = ::MeshRasterizerCloudPoint;
// A vertex (x, y, z, unused) or a normal. Four plain floats: entries need only 4-byte alignment,
// so the host's arrays are read in place whatever their alignment.
using Vector = ::MeshRasterizerVector;
// Where a cell's ray met the height grid in the tangent-space bake: x, then y.
using LookupPosition = ::MeshRasterizerLookupPosition;
// Three vertex indices and an unused word, 4-byte aligned like Vector.
using Triangle = ::MeshRasterizerTriangle;

}  // namespace mesh_rasterizer
