#pragma once
// The grid photon map: global photons reduced on arrival to nine spherical-
// harmonic colour coefficients per cell of a uniform grid over the mesh box
// (80 cells on its longest side), turned into radiance by gathering
// neighbouring cells, and read back as irradiance for a point and normal.

#include <array>
#include <cstdint>
#include <vector>

#include "math/bbox.h"
#include "math/rgb.h"
#include "math/vector.h"
#include "scene/material.h"
#include "scene/zeroed_allocator.h"

struct TMesh;

constexpr int32_t kGridCellsLongest = 80;
constexpr int32_t kShCoefficients = 9;  // bands 0, 1 and 2

struct TGridCell {
  TRGB Incident[kShCoefficients]{};  // sum of power * Y_i(direction to the source)
  TRGB Radiance[kShCoefficients]{};  // Incident gathered and divided by a disc area
  bool HasSurface = false;           // a diffuse-like triangle overlaps the cell
  int32_t Count = 0;                 // photons stored in the cell
};

// Diffuse, coated, glossy and glossy-coated surfaces store photons.
inline bool IsDiffuseLike(uint8_t kind) {
  return kind == mkDiffuse || kind == mkCoated || kind == mkGlossy || kind == mkGlossyCoated;
}

struct TGridPhotonMap {
  int32_t MaxPhotons = 0;
  int32_t StoredPhotons = 0;
  int32_t GatherCount = 0;
  int32_t NX = 0, NY = 0, NZ = 0;
  // [x][y][z], z fastest: see GridCell. Most cells of a room are air that no
  // photon reaches: their pages are never written.
  TZeroedVector<TGridCell> Cells;
  TBBox Bounds = BBoxEmpty();
};

inline TGridCell& GridCell(TGridPhotonMap& grid, int32_t x, int32_t y, int32_t z) {
  return grid.Cells[(static_cast<size_t>(x) * grid.NY + y) * grid.NZ + z];
}
inline const TGridCell& GridCell(const TGridPhotonMap& grid, int32_t x, int32_t y, int32_t z) {
  return grid.Cells[(static_cast<size_t>(x) * grid.NY + y) * grid.NZ + z];
}

// Makes grid a grid over the mesh box with its surface cells marked. The old
// and the new cells never coexist: old cells as many as the new are cleared
// in place, others released first. An axis thinner than 1/80 of the longest
// still gets one cell. The cells are cleared and the surface cells found on
// up to `threads` threads.
void InitGridPhotonMap(int32_t maxPhotons, int32_t gatherCount, const TMesh& mesh,
                       TGridPhotonMap& grid, int32_t threads = 1);

// Cell indices of a point; points outside the box go to the nearest border cell.
void GridCellOf(const TGridPhotonMap& grid, TVector p, int32_t& x, int32_t& y, int32_t& z);

// Adds one photon; direction points back toward where it came from.
void StoreGridPhoton(TGridPhotonMap& grid, TVector position, TVector direction, TRGB power);

// A photon to add to the grid.
struct TGridStore {
  TVector Position;
  TVector Direction;  // back toward where it came from
  TRGB Power;
};

// Adds the photons as StoreGridPhoton one after another would, on up to
// `threads` threads: each thread adds those of its own slabs of cells, and
// every cell takes its photons in list order, so its sums are the same bit
// for bit.
void StoreGridPhotons(TGridPhotonMap& grid, const std::vector<const TGridStore*>& stores,
                      int32_t threads);

// An entry of the counts' table: photons, and cells that hold any. A grid
// holds no more photons than its 32-bit StoredPhotons counts, and the table
// is read at random by every surface cell: 8 bytes an entry, not 16.
struct TCellCounts {
  int32_t Photons = 0;
  int32_t Lit = 0;
  bool operator==(const TCellCounts&) const = default;
};

// What the precalculation works with: summed-volume tables of the cells'
// photon counts and sums, the surface cells and their gather radii. Kept
// from one precalculation to the next, their memory is used again.
struct TGatherTables {
  int32_t NX = 0, NY = 0, NZ = 0;  // the grid's; the tables have one more entry per axis
  TZeroedVector<TCellCounts> Counts;
  TZeroedVector<std::array<double, 3 * kShCoefficients>> Sums;
  std::vector<int64_t> Surface;  // cell numbers x + NX (y + NY z), in order
  std::vector<int32_t> Radius;   // shells gathered around each surface cell

  size_t At(int32_t x, int32_t y, int32_t z) const {
    return (static_cast<size_t>(x) * (NY + 1) + y) * (NZ + 1) + z;
  }
};

// The radiance of every surface cell, on up to `threads` threads. Each
// block adds up its cells that hold photons, unless that would cost more
// than a summed-volume table of the sums, 216 bytes a cell (115 MB for the
// largest grid): then the table is made and every block reads its sums
// there, so the precalculation stays bounded whatever the photon and gather
// counts.
void PrecalcGridRadiance(TGridPhotonMap& grid, int32_t threads);
// The same with tables kept by the caller: a grid refilled map after map
// reuses them.
void PrecalcGridRadiance(TGridPhotonMap& grid, int32_t threads, TGatherTables& tables);

// 2 * sum_i Radiance[i] * Y_i(normal) * A(band of i) in the cell of the point.
TRGB GridIrradiance(const TGridPhotonMap& grid, TVector point, TVector normal);

// The direction to store for a photon that arrived from `direction` (toward
// where it came from) on a surface of the given normal: GridIrradiance with
// that normal counts it exactly once, whatever its angle of arrival, and
// with the opposite normal not at all.
TVector GridStoreDirection(TVector direction, TVector normal);
