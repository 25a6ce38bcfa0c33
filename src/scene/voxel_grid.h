#pragma once
// The uniform grid over the mesh box that every CPU ray query walks. Each cell
// lists, in ascending order, the triangles that overlap it by the exact
// triangle-box test.

#include <cstdint>
#include <vector>

#include "scene/mesh.h"

// Grids never hold more cells than this; a very thin, very long scene would
// otherwise ask for billions of them.
constexpr int64_t kMaxVoxelCells = int64_t{1} << 24;

// The cells and the candidate cells of the polygons (the overlap tests, an
// upper bound of the list entries) together stay within the grid's budget:
// kVoxelUnitsPerPolygon for each polygon, at least kVoxelUnitsFloor and at
// most kVoxelGridBudget, 256 MB of 4-byte entries. Where the resolution rule
// would exceed it (many large triangles stacked in one plane, say), the
// resolution is lowered until it fits.
constexpr int64_t kVoxelGridBudget = int64_t{64} << 20;
constexpr int64_t kVoxelUnitsPerPolygon = 1024;
constexpr int64_t kVoxelUnitsFloor = int64_t{1} << 20;

// The budget of a mesh of this many polygons.
int64_t VoxelGridBudget(int64_t polygons);

// Cells plus candidate cells of every polygon at the mesh's resolution.
int64_t VoxelGridUnits(const TMesh& mesh);

// ComputeBounds, the resolution, then the counting and the filling pass.
// Call after TiltMesh. A mesh without polygons gets an empty box and a single
// empty cell.
void BuildVoxelGrid(TMesh& mesh);

// Bounds := the box of every corner, Size := its extent. An axis without
// extent is widened by a tiny margin so that every cell has a positive size
// and CellsPerUnit stays finite.
void ComputeBounds(TMesh& mesh);

// Each polygon's Bounds: the box of its three corners.
void ComputePolygonBounds(TMesh& mesh);

// Cell counts from the box and the polygon count (about 30 cells per
// triangle), lowered to fit the budget, CellsPerUnit, InvCellCount, Last*,
// and an empty cell table. Needs the polygons' Bounds.
void SetVoxelResolution(TMesh& mesh);

// One exact overlap of a polygon with a cell (a cell index of VoxelCellIndex).
struct TCellOverlap {
  int32_t Polygon;
  int32_t Cell;
};

// Stores each polygon's Bounds, counts its overlapping cells and sizes the
// cell lists. Returns the overlaps found, in ascending polygon order, so that
// the filling pass need not repeat the tests.
std::vector<TCellOverlap> CountCellPolygons(TMesh& mesh);

// Lists every polygon in the cells it overlaps, in ascending polygon order.
void FillCellPolygons(TMesh& mesh, const std::vector<TCellOverlap>& overlaps);

// Cell (x, y, z) as a box; the cells tile Bounds exactly.
TBBox VoxelCellBox(const TMesh& mesh, int32_t x, int32_t y, int32_t z);
