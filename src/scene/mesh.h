#pragma once
// The scene's one representation: triangles with smoothed corners, the
// materials and their images, the light table and the voxel grid.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/bbox.h"
#include "scene/image.h"
#include "scene/material.h"
#include "scene/polygon.h"

// The polygons listed in one grid cell, ascending.
struct TPolygonList {
  int32_t Count;
  const int32_t* Items;
};

// Uniform grid over the mesh box. The cell lists are laid out compactly:
// cell c = x + NX (y + NY z) owns CellItems[CellStart[c] .. CellStart[c + 1]).
struct TVoxel {
  int32_t NX = 0, NY = 0, NZ = 0;
  int32_t LastX = 0, LastY = 0, LastZ = 0;
  std::vector<int32_t> CellStart;
  std::vector<int32_t> CellItems;
};

inline int32_t VoxelCellIndex(const TVoxel& v, int32_t x, int32_t y, int32_t z) {
  return x + v.NX * (y + v.NY * z);
}

inline TPolygonList VoxelCell(const TVoxel& v, int32_t x, int32_t y, int32_t z) {
  int32_t c = VoxelCellIndex(v, x, y, z);
  return {v.CellStart[c + 1] - v.CellStart[c], v.CellItems.data() + v.CellStart[c]};
}

// The ray-query engine's copy of the triangles (the trace layer builds it).
struct TEmbreeScene;

struct TMesh {
  std::vector<TPolygon> Polygons;
  int32_t PolygonCount = 0;
  TVoxel Voxel;  // the reference grid; ray queries use Embree
  std::shared_ptr<const TEmbreeScene> Embree;
  TBBox Bounds = BBoxEmpty();
  TVector Size{};
  std::vector<int32_t> LightPolygons;  // emitting polygons, ascending
  int32_t LightCount = 0;
  std::vector<float> LightCdf;   // cumulative area fractions
  std::vector<TRGB> LightPower;  // per material: Emission * 256 * area
  std::vector<TMaterial> Materials;
  int32_t MaterialCount = 0;
  std::vector<THDRImage> Textures;
  std::vector<std::string> TextureNames;
  int32_t TextureCount = 0;
  std::vector<THDRImage> AlphaTextures;
  std::vector<std::string> AlphaTextureNames;
  int32_t AlphaTextureCount = 0;
  std::vector<THDRImage> BumpTextures;
  std::vector<std::string> BumpTextureNames;
  int32_t BumpTextureCount = 0;
  TVector CellsPerUnit{};  // (NX / Size.X, NY / Size.Y, NZ / Size.Z)
  TVector InvCellCount{};  // (1 / NX, 1 / NY, 1 / NZ)
};

struct TMQOMaterial;
struct TMQOStats;

// The material kind from an MQO material: alpha below 1 makes glass, emi(1)
// an emitter, spc( 0 diffuse, 0 < spc( < 1 a coated and other values a metal
// surface; power( above 50 makes those two perfectly smooth.
TMaterial MaterialFromMQO(const TMQOMaterial& m);

// Reads an MQO file (or .mqoz archive) and builds polygons, materials, images
// and the light table (not the grid). Positions (x, y, z) become (x, y, -z) *
// scale. On a file that cannot be read the mesh is left empty and `error`
// says why. A texture that cannot be found or read only adds a line to
// `warnings`, as does whatever the reader warns of; the image stays empty and
// the surface untextured; so does one larger than largestImage on a side.
// A file that several materials name is decoded once, their slots sharing
// its pixels. `stats`, when given, receives what the reader did and the
// number of textures not found.
bool BuildMesh(const std::string& file, float scale, TMesh& mesh, std::string& error,
               std::vector<std::string>& warnings, TMQOStats* stats = nullptr,
               int32_t largestImage = kLargestImageSide);

// The emitting polygons, their cumulative area fractions and the light power
// of each material (Emission * 256 * area).
void SetupLights(TMesh& mesh);

// Rotates every corner position by 0.001 degrees about X, Y and Z in turn, so
// that axis-aligned flat scenes get a small extent on every axis.
void TiltMesh(TMesh& mesh);

// Releases everything: no polygons, no lights, no images, no grid.
void FreeMesh(TMesh& mesh);
