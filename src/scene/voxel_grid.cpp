#include "scene/voxel_grid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace {

constexpr int32_t kMaxAxisCells = 1 << 24;

// Trunc(size / cell + 0.5) + 1, kept within [1, kMaxAxisCells] also when the
// quotient is huge or not a number.
int32_t AxisCells(float size, float cell) {
  float q = size / cell + 0.5f;
  if (!(q >= 0.0f)) return 1;
  if (q >= static_cast<float>(kMaxAxisCells - 1)) return kMaxAxisCells;
  return static_cast<int32_t>(q) + 1;
}

// Halves the longest axis until the whole grid fits kMaxVoxelCells.
void CapCellCount(int32_t& nx, int32_t& ny, int32_t& nz) {
  while (int64_t{nx} * ny * nz > kMaxVoxelCells) {
    int32_t& n = nx >= ny && nx >= nz ? nx : (ny >= nz ? ny : nz);
    n = (n + 1) / 2;
  }
}

// Trunc(v) for the candidate range; a value far outside [0, last] (or NaN)
// only has to land outside it, so it is cut before the conversion.
int32_t TruncNear(float v, int32_t last) {
  if (!(v > -2.0f)) return -2;
  if (v > static_cast<float>(last) + 2.0f) return last + 2;
  return static_cast<int32_t>(v);
}

// Cells lo..hi along one axis that may meet the interval [bmin, bmax]: one
// cell of margin each side, factor Last rather than N.
void CandidateRange(float bmin, float bmax, float min, float size, int32_t last, int32_t& lo,
                    int32_t& hi) {
  lo = std::clamp(TruncNear((bmin - min) / size * static_cast<float>(last), last) - 1, 0, last);
  hi = std::clamp(TruncNear(static_cast<float>(last) * ((bmax - min) / size), last) + 1, 0, last);
}

// The candidate cells of a polygon: lo..hi on each axis.
struct TCandidates {
  int32_t Lo[3], Hi[3];
  int64_t Count() const {
    return int64_t{Hi[0] - Lo[0] + 1} * (Hi[1] - Lo[1] + 1) * (Hi[2] - Lo[2] + 1);
  }
};

TCandidates CandidatesOf(const TMesh& mesh, const TPolygon& p) {
  const TVoxel& v = mesh.Voxel;
  const TBBox& b = p.Bounds;
  TCandidates c;
  CandidateRange(b.Min.X, b.Max.X, mesh.Bounds.Min.X, mesh.Size.X, v.LastX, c.Lo[0], c.Hi[0]);
  CandidateRange(b.Min.Y, b.Max.Y, mesh.Bounds.Min.Y, mesh.Size.Y, v.LastY, c.Lo[1], c.Hi[1]);
  CandidateRange(b.Min.Z, b.Max.Z, mesh.Bounds.Min.Z, mesh.Size.Z, v.LastZ, c.Lo[2], c.Hi[2]);
  return c;
}

// Cell boundaries along one axis, as VoxelCellBox computes them.
std::vector<float> CellBounds(float origin, int32_t n, float size) {
  std::vector<float> b(n + 1);
  for (int32_t i = 0; i <= n; ++i) b[i] = origin + static_cast<float>(i) / n * size;
  return b;
}

// Appends the cells that polygon i overlaps, z outermost, then y, then x.
void FindOverlaps(const TMesh& mesh, const std::vector<float> (&bounds)[3], int32_t i,
                  std::vector<TCellOverlap>& out) {
  const TVoxel& v = mesh.Voxel;
  const TPolygon& p = mesh.Polygons[i];
  const TCandidates c = CandidatesOf(mesh, p);
  const auto& [bx, by, bz] = bounds;
  for (int32_t z = c.Lo[2]; z <= c.Hi[2]; ++z)
    for (int32_t y = c.Lo[1]; y <= c.Hi[1]; ++y)
      for (int32_t x = c.Lo[0]; x <= c.Hi[0]; ++x) {
        TBBox cell{{bx[x], by[y], bz[z]}, {bx[x + 1], by[y + 1], bz[z + 1]}};
        if (TriBoxOverlap(cell, p.Vertices[0].Position, p.Vertices[1].Position,
                          p.Vertices[2].Position))
          out.push_back({i, VoxelCellIndex(v, x, y, z)});
      }
}

// A margin that moves a coordinate of the box's magnitude in single precision.
float ZeroExtentMargin(const TBBox& b, TVector size) {
  float scale =
      std::max({size.X, size.Y, size.Z, std::fabs(b.Min.X), std::fabs(b.Min.Y), std::fabs(b.Min.Z),
                std::fabs(b.Max.X), std::fabs(b.Max.Y), std::fabs(b.Max.Z)});
  return scale > 0.0f ? scale * 1e-5f : 1e-6f;
}

void WidenFlatAxis(float& min, float& max, float margin) {
  if (max - min > 0.0f) return;
  min -= margin;
  max += margin;
}

}  // namespace

void ComputeBounds(TMesh& mesh) {
  mesh.Bounds = BBoxEmpty();
  for (const TPolygon& p : mesh.Polygons)
    for (const TVertex& v : p.Vertices) BBoxExtend(mesh.Bounds, v.Position);
  if (mesh.Polygons.empty()) {
    mesh.Size = {0.0f, 0.0f, 0.0f};
    return;
  }
  TBBox& b = mesh.Bounds;
  float margin = ZeroExtentMargin(b, BBoxSize(b));
  WidenFlatAxis(b.Min.X, b.Max.X, margin);
  WidenFlatAxis(b.Min.Y, b.Max.Y, margin);
  WidenFlatAxis(b.Min.Z, b.Max.Z, margin);
  mesh.Size = BBoxSize(b);
}

void ComputePolygonBounds(TMesh& mesh) {
  for (TPolygon& p : mesh.Polygons) {
    p.Bounds = BBoxEmpty();
    for (const TVertex& corner : p.Vertices) BBoxExtend(p.Bounds, corner.Position);
  }
}

int64_t VoxelGridBudget(int64_t polygons) {
  return std::min(kVoxelGridBudget, std::max(kVoxelUnitsFloor, kVoxelUnitsPerPolygon * polygons));
}

int64_t VoxelGridUnits(const TMesh& mesh) {
  const TVoxel& v = mesh.Voxel;
  int64_t units = int64_t{v.NX} * v.NY * v.NZ;
  for (const TPolygon& p : mesh.Polygons) units += CandidatesOf(mesh, p).Count();
  return units;
}

void SetVoxelResolution(TMesh& mesh) {
  TVoxel& v = mesh.Voxel;
  const TVector& s = mesh.Size;
  auto set = [&v](int32_t nx, int32_t ny, int32_t nz) {
    v.NX = nx, v.NY = ny, v.NZ = nz;
    v.LastX = nx - 1, v.LastY = ny - 1, v.LastZ = nz - 1;
  };
  if (mesh.Polygons.empty()) {
    set(1, 1, 1);
  } else {
    const int64_t budget = VoxelGridBudget(static_cast<int64_t>(mesh.Polygons.size()));
    float cell = std::cbrt(s.X * s.Y * s.Z / (static_cast<float>(mesh.Polygons.size()) * 30.0f));
    // Each step about halves the cell count.
    for (;; cell *= 1.26f) {
      int32_t nx = AxisCells(s.X, cell), ny = AxisCells(s.Y, cell), nz = AxisCells(s.Z, cell);
      CapCellCount(nx, ny, nz);
      set(nx, ny, nz);
      if (int64_t{nx} * ny * nz == 1 || VoxelGridUnits(mesh) <= budget) break;
    }
  }
  // The empty mesh has an empty box that no ray enters; its factors are 0.
  auto per_unit = [](int32_t n, float size) { return size > 0.0f ? n / size : 0.0f; };
  mesh.CellsPerUnit = {per_unit(v.NX, s.X), per_unit(v.NY, s.Y), per_unit(v.NZ, s.Z)};
  mesh.InvCellCount = {1.0f / v.NX, 1.0f / v.NY, 1.0f / v.NZ};
  v.CellStart.assign(static_cast<size_t>(v.NX) * v.NY * v.NZ + 1, 0);
  v.CellItems.clear();
}

std::vector<TCellOverlap> CountCellPolygons(TMesh& mesh) {
  TVoxel& v = mesh.Voxel;
  const std::vector<float> bounds[3] = {CellBounds(mesh.Bounds.Min.X, v.NX, mesh.Size.X),
                                        CellBounds(mesh.Bounds.Min.Y, v.NY, mesh.Size.Y),
                                        CellBounds(mesh.Bounds.Min.Z, v.NZ, mesh.Size.Z)};
  std::vector<TCellOverlap> overlaps;
  ComputePolygonBounds(mesh);
  for (int32_t i = 0; i < static_cast<int32_t>(mesh.Polygons.size()); ++i)
    FindOverlaps(mesh, bounds, i, overlaps);
  if (overlaps.size() > INT32_MAX) throw std::length_error("voxel grid: too many cell entries");
  // Count cell c into CellStart[c + 1], then turn the counts into offsets.
  for (const TCellOverlap& o : overlaps) ++v.CellStart[o.Cell + 1];
  for (size_t c = 1; c < v.CellStart.size(); ++c) v.CellStart[c] += v.CellStart[c - 1];
  v.CellItems.assign(overlaps.size(), 0);
  return overlaps;
}

void FillCellPolygons(TMesh& mesh, const std::vector<TCellOverlap>& overlaps) {
  TVoxel& v = mesh.Voxel;
  // CellStart[c] serves as cell c's write cursor and ends at the start of
  // cell c + 1; shifting the array by one afterwards restores the offsets.
  for (const TCellOverlap& o : overlaps) v.CellItems[v.CellStart[o.Cell]++] = o.Polygon;
  for (size_t c = v.CellStart.size() - 1; c > 0; --c) v.CellStart[c] = v.CellStart[c - 1];
  v.CellStart[0] = 0;
}

TBBox VoxelCellBox(const TMesh& mesh, int32_t x, int32_t y, int32_t z) {
  const TVoxel& v = mesh.Voxel;
  const TVector& o = mesh.Bounds.Min;
  const TVector& s = mesh.Size;
  auto at = [](float origin, int32_t i, int32_t n, float size) {
    return origin + static_cast<float>(i) / static_cast<float>(n) * size;
  };
  return {{at(o.X, x, v.NX, s.X), at(o.Y, y, v.NY, s.Y), at(o.Z, z, v.NZ, s.Z)},
          {at(o.X, x + 1, v.NX, s.X), at(o.Y, y + 1, v.NY, s.Y), at(o.Z, z + 1, v.NZ, s.Z)}};
}

void BuildVoxelGrid(TMesh& mesh) {
  ComputeBounds(mesh);
  ComputePolygonBounds(mesh);
  SetVoxelResolution(mesh);
  FillCellPolygons(mesh, CountCellPolygons(mesh));
}
