#include "photon/grid_photon_map.h"

#include <algorithm>
#include <cmath>

#include "math/constants.h"
#include "scene/mesh.h"
#include "scene/progress.h"
#include "scene/thread_pool.h"

namespace {

// Cells along one axis: Trunc(ext * 80 / longest), at least one, so that a
// flat scene still has a valid cell on its thin axis.
int32_t AxisCells(float ext, float longest) {
  float n = ext * static_cast<float>(kGridCellsLongest) / longest;
  return n >= 1.0f ? static_cast<int32_t>(n) : 1;
}

// Trunc(f) + offset clamped to 0..n-1; NaN (a zero extent) gives 0.
int32_t ClampIndex(float f, int32_t offset, int32_t n) {
  if (!(f > -1e9f)) return 0;
  int64_t i = static_cast<int64_t>(std::min(f, 1e9f)) + offset;
  return static_cast<int32_t>(std::clamp<int64_t>(i, 0, n - 1));
}

float Fraction(float p, float min, float ext) {
  return (p - min) / ext;
}

void MarkSurface(TGridPhotonMap& grid, const TPolygon& polygon, TVector ext) {
  const TVector min = grid.Bounds.Min;
  const TBBox& b = polygon.Bounds;
  int32_t n[3] = {grid.NX, grid.NY, grid.NZ};
  int32_t lo[3], hi[3];
  // The scale is N - 1, one less than the cell mapping's; the +-1 keeps the
  // range conservative.
  for (int a = 0; a < 3; ++a) {
    float m = VecComponent(min, a), e = VecComponent(ext, a), s = static_cast<float>(n[a] - 1);
    lo[a] = ClampIndex(Fraction(VecComponent(b.Min, a), m, e) * s, -1, n[a]);
    hi[a] = ClampIndex(Fraction(VecComponent(b.Max, a), m, e) * s, 1, n[a]);
  }
  const TVector& p0 = polygon.Vertices[0].Position;
  const TVector& p1 = polygon.Vertices[1].Position;
  const TVector& p2 = polygon.Vertices[2].Position;
  auto corner = [&](int32_t x, int32_t y, int32_t z) {
    return VecAdd(min, VecSet(static_cast<float>(x) / grid.NX * ext.X,
                              static_cast<float>(y) / grid.NY * ext.Y,
                              static_cast<float>(z) / grid.NZ * ext.Z));
  };
  for (int32_t z = lo[2]; z <= hi[2]; ++z) {
    for (int32_t y = lo[1]; y <= hi[1]; ++y) {
      for (int32_t x = lo[0]; x <= hi[0]; ++x) {
        TBBox cell{corner(x, y, z), corner(x + 1, y + 1, z + 1)};
        if (TriBoxOverlap(cell, p0, p1, p2)) GridCell(grid, x, y, z).HasSurface = true;
      }
    }
  }
}

struct TGather {
  TRGB Sum[kShCoefficients];
  int32_t Count;
};

void AddCell(const TGridCell& cell, TGather& g) {
  for (int i = 0; i < kShCoefficients; ++i) g.Sum[i] = RGBAdd(g.Sum[i], cell.Incident[i]);
  g.Count += cell.Count;
}

// The cells whose largest offset from (x, y, z) is exactly r, face by face:
// x - r, x + r, then y - r, y + r without the x rims, then z - r, z + r
// without the x and y rims. Cells outside the grid are skipped.
void AddShell(const TGridPhotonMap& grid, int32_t x, int32_t y, int32_t z, int32_t r, TGather& g) {
  auto from = [](int32_t c, int32_t d) { return std::max(c - d, 0); };
  auto to = [](int32_t c, int32_t d, int32_t n) { return std::min(c + d, n - 1); };
  for (int32_t fx : {x - r, x + r}) {
    if (fx < 0 || fx >= grid.NX) continue;
    for (int32_t cz = from(z, r); cz <= to(z, r, grid.NZ); ++cz)
      for (int32_t cy = from(y, r); cy <= to(y, r, grid.NY); ++cy)
        AddCell(GridCell(grid, fx, cy, cz), g);
  }
  for (int32_t fy : {y - r, y + r}) {
    if (fy < 0 || fy >= grid.NY) continue;
    for (int32_t cz = from(z, r); cz <= to(z, r, grid.NZ); ++cz)
      for (int32_t cx = from(x, r - 1); cx <= to(x, r - 1, grid.NX); ++cx)
        AddCell(GridCell(grid, cx, fy, cz), g);
  }
  for (int32_t fz : {z - r, z + r}) {
    if (fz < 0 || fz >= grid.NZ) continue;
    for (int32_t cy = from(y, r - 1); cy <= to(y, r - 1, grid.NY); ++cy)
      for (int32_t cx = from(x, r - 1); cx <= to(x, r - 1, grid.NX); ++cx)
        AddCell(GridCell(grid, cx, cy, fz), g);
  }
}

// Grows the block around one surface cell until it holds more than
// GatherCount photons or would outgrow the grid, and divides by the area a
// wall through the gathered block covers: the square of its mean edge. (A
// disc inscribed in a block one shell wider than the cells gathered, as this
// once used, counted the photons of a small block over twice the area they
// landed on, and even large blocks too dim.)
void GatherCell(TGridPhotonMap& grid, int32_t x, int32_t y, int32_t z, TVector ext) {
  TGridCell& cell = GridCell(grid, x, y, z);
  TGather g;
  std::copy(cell.Incident, cell.Incident + kShCoefficients, g.Sum);
  g.Count = cell.Count;
  int32_t maxN = std::max({grid.NX, grid.NY, grid.NZ});
  int32_t r = 1;
  do {
    AddShell(grid, x, y, z, r, g);
    ++r;
  } while (g.Count <= grid.GatherCount && 2 * r + 1 <= maxN);

  float e = static_cast<float>(2 * (r - 1) + 1);
  float edge = (e / grid.NX * ext.X + e / grid.NY * ext.Y + e / grid.NZ * ext.Z) / 3.0f;
  float area = edge * edge;
  if (!(area > 0.0f)) return;  // a mesh without extent
  for (int i = 0; i < kShCoefficients; ++i) cell.Radiance[i] = RGBScale(g.Sum[i], 1.0f / area);
}

}  // namespace

void InitGridPhotonMap(int32_t maxPhotons, int32_t gatherCount, const TMesh& mesh,
                       TGridPhotonMap& grid) {
  grid = TGridPhotonMap{};
  TVector ext = mesh.Size;

  grid.MaxPhotons = maxPhotons;
  grid.GatherCount = gatherCount;
  grid.Bounds = mesh.Bounds;
  float m = ext.X;
  if (ext.Y > m) m = ext.Y;
  if (ext.Z > m) m = ext.Z;
  grid.NX = AxisCells(ext.X, m);
  grid.NY = AxisCells(ext.Y, m);
  grid.NZ = AxisCells(ext.Z, m);
  grid.Cells.resize(static_cast<size_t>(grid.NX) * grid.NY * grid.NZ);  // zero, unwritten

  for (const TPolygon& polygon : mesh.Polygons) {
    if (IsDiffuseLike(mesh.Materials[polygon.Material].Kind)) MarkSurface(grid, polygon, ext);
  }
}

void GridCellOf(const TGridPhotonMap& grid, TVector p, int32_t& x, int32_t& y, int32_t& z) {
  TVector ext = BBoxSize(grid.Bounds);
  auto index = [](float p, float min, float ext, int32_t n) {
    return ClampIndex(Fraction(p, min, ext) * static_cast<float>(n), 0, n);
  };
  x = index(p.X, grid.Bounds.Min.X, ext.X, grid.NX);
  y = index(p.Y, grid.Bounds.Min.Y, ext.Y, grid.NY);
  z = index(p.Z, grid.Bounds.Min.Z, ext.Z, grid.NZ);
}

void StoreGridPhoton(TGridPhotonMap& grid, TVector position, TVector direction, TRGB power) {
  int32_t x, y, z;
  GridCellOf(grid, position, x, y, z);
  TGridCell& cell = GridCell(grid, x, y, z);
  for (int i = 0; i < kShCoefficients; ++i) {
    cell.Incident[i] = RGBAdd(cell.Incident[i], RGBScale(power, SHBasis(direction, i)));
  }
  cell.Count += 1;
}

void PrecalcGridRadiance(TGridPhotonMap& grid, int32_t threads) {
  TVector ext = BBoxSize(grid.Bounds);
  TProgress progress{"Precalculating Radiance..."};
  const int64_t nx = grid.NX, ny = grid.NY, total = nx * ny * grid.NZ;
  // Cells are numbered x + NX (y + NY z), as the caption counts them. Each
  // gather reads only Incident and Count, which stay as they are, and writes
  // only its own cell's Radiance, so cells may be done in any order.
  auto at = [&](int64_t c, int32_t& x, int32_t& y, int32_t& z) {
    x = static_cast<int32_t>(c % nx);
    y = static_cast<int32_t>(c / nx % ny);
    z = static_cast<int32_t>(c / (nx * ny));
    return GridCell(grid, x, y, z).HasSurface;
  };
  ParallelForInRounds(
      threads, total, 256, 100,
      [&](int64_t begin, int64_t end) {
        int32_t x, y, z;
        for (int64_t c = begin; c < end; ++c)
          if (at(c, x, y, z)) GatherCell(grid, x, y, z, ext);
      },
      [&](int64_t begin, int64_t end) {
        // The caption shows where the last surface cell done lies.
        int32_t x, y, z;
        for (int64_t c = end - 1; c >= begin; --c) {
          if (!at(c, x, y, z)) continue;
          ShowProgress(progress,
                       ProgressPercent(static_cast<double>(c), static_cast<double>(total)));
          break;
        }
      });
}

TRGB GridIrradiance(const TGridPhotonMap& grid, TVector point, TVector normal) {
  if (grid.Cells.empty()) return {0, 0, 0};
  // The stored sums are flux densities: each photon already arrived in
  // proportion to the cosine at the surface. The irradiance is their integral
  // over the hemisphere around the normal, so the bands are convolved with
  // the hemisphere (2 pi, pi, 0), not once more with the clamped cosine
  // (pi, 2 pi / 3, pi / 4), which would make a diffuse field 2/3 as bright.
  static const float kBand[kShCoefficients] = {
      kTwoPiRounded, kPiRounded, kPiRounded, kPiRounded, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  int32_t x, y, z;
  GridCellOf(grid, point, x, y, z);
  const TGridCell& cell = GridCell(grid, x, y, z);
  TRGB e{0, 0, 0};
  for (int i = 0; i < kShCoefficients; ++i) {
    e = RGBAdd(e, RGBScale(cell.Radiance[i], SHBasis(normal, i) * kBand[i]));
  }
  return RGBScale(e, 2.0f);
}
