#include "photon/grid_photon_map.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>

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

// Cells one thread clears at a time: 1.8 MB.
constexpr int64_t kClearGrain = 8192;

// Polygons marked by one thread at a time: a large wall alone covers
// thousands of cells.
constexpr int64_t kMarkGrain = 64;

// Cells of a polygon's range (the cells its box meets and one more on every
// side) up to which it is small: 4 x 4 x 4.
constexpr int64_t kSmallPolygonCells = 64;

// Coordinate of the face between cells i - 1 and i along an axis, as the
// cell boxes that MarkSurface tests are made.
float CellFace(float min, float ext, int32_t n, int32_t i) {
  return min + static_cast<float>(i) / static_cast<float>(n) * ext;
}

// Cuts a range of cells along one axis to those whose box reaches the
// triangle's extent [low, high] along it. A cell beyond it by more than the
// overlap test's rounding (far under a millionth of the coordinates) fails
// that test, so no cell it would mark is cut; most of the range around a
// small triangle went through the whole test only to fail it.
void CutToBox(int32_t& lo, int32_t& hi, float min, float ext, int32_t n, float low, float high) {
  const float slack =
      1e-6f * (std::fabs(low) + std::fabs(high) + std::fabs(min) + std::fabs(min + ext));
  while (lo < hi && CellFace(min, ext, n, lo + 1) < low - slack) ++lo;
  while (hi > lo && CellFace(min, ext, n, hi) > high + slack) --hi;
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
  for (int a = 0; a < 3; ++a) {
    const float c[3] = {VecComponent(p0, a), VecComponent(p1, a), VecComponent(p2, a)};
    CutToBox(lo[a], hi[a], VecComponent(min, a), VecComponent(ext, a), n[a],
             std::min({c[0], c[1], c[2]}), std::max({c[0], c[1], c[2]}));
  }
  auto corner = [&](int32_t x, int32_t y, int32_t z) {
    return VecSet(CellFace(min.X, ext.X, grid.NX, x), CellFace(min.Y, ext.Y, grid.NY, y),
                  CellFace(min.Z, ext.Z, grid.NZ, z));
  };
  // A polygon of a few cells shares most of them with its neighbours, which
  // have marked them already: a look at the flag spares the test. A large
  // one mostly meets cells of its own, which it need not read first.
  const bool small =
      int64_t{hi[0] - lo[0] + 1} * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1) <= kSmallPolygonCells;
  for (int32_t z = lo[2]; z <= hi[2]; ++z) {
    for (int32_t y = lo[1]; y <= hi[1]; ++y) {
      for (int32_t x = lo[0]; x <= hi[0]; ++x) {
        // Polygons are marked on several threads, and neighbours share
        // cells. A marked cell is not written again: writes to cells the
        // other threads read take their cache lines away from them.
        std::atomic_ref<bool> surface(GridCell(grid, x, y, z).HasSurface);
        if (small && surface.load(std::memory_order_relaxed)) continue;
        TBBox cell{corner(x, y, z), corner(x + 1, y + 1, z + 1)};
        if (TriBoxOverlap(cell, p0, p1, p2) && !surface.load(std::memory_order_relaxed))
          surface.store(true, std::memory_order_relaxed);
      }
    }
  }
}

// The gather block grows shell by shell around a surface cell until it holds
// more than GatherCount photons; a summed-volume table of the counts finds
// its size at eight entries a step, and how many of its cells hold photons.
// The block's sums are then added up over its cells that hold photons: most
// cells are air, and a flag tells them apart. That cost grows with the cube
// of the block's edge, and with few photons or a large gather count every
// block grows to the whole grid (added up cell by cell, the precalculation
// then took minutes). Where the blocks would cost more than kTableCellCost
// units a cell of the grid, a summed-volume table of the sums is made
// instead, at a cost that follows the grid's cells alone, and every block
// reads its sums there at eight entries. A unit is a cell's flag looked at;
// a cell with photons, whose 27 sums are read and added, costs kLitCellCost.
// (Measured on the Cornell example with gather counts of 200 to 2,000, the
// blocks coming to 52 to 550 units a cell of the grid: adding them up took
// 0.85 times the table's time at 105 units and 1.4 times at 210, with one
// thread and with two. The table's 115 MB are written at the speed of
// memory, which the threads share.) The table's doubles keep the difference
// of two large partial sums exact to float precision even for a small block.
constexpr int64_t kLitCellCost = 8;
constexpr int64_t kTableCellCost = 128;

// What the tables need of every cell, read in one pass in the cells' own
// order: whether the cell is a surface cell, whether any photon is in it,
// and how many. Most cells of a scene are air: the tables read the sums of
// the lit cells only, where reading every cell's strided through the whole
// grid, and their counts here, in one array, where the cells' lay scattered.
// Lit repeats Count > 0 in a byte: the gathers scan it block by block, and
// with the counts scanned instead the precalculation took 3-7 % longer.
// (Flags of bool, not of a byte type, whose stores the compiler must assume
// may change anything.)
struct TCellFlags {
  std::unique_ptr<bool[]> Surface, Lit;
  std::unique_ptr<int32_t[]> Count;
};

TCellFlags ReadCellFlags(const TGridPhotonMap& grid, int32_t threads) {
  const int64_t cells = static_cast<int64_t>(grid.Cells.size());
  TCellFlags f{std::make_unique_for_overwrite<bool[]>(cells),  // every one written
               std::make_unique_for_overwrite<bool[]>(cells),
               std::make_unique_for_overwrite<int32_t[]>(cells)};
  ParallelFor(threads, cells, kClearGrain, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) {
      const TGridCell& c = grid.Cells[i];
      f.Surface[i] = c.HasSurface;
      f.Lit[i] = c.Count > 0;
      f.Count[i] = c.Count;
    }
  });
  return f;
}

// Entry (x, y, z) of a table made from value(cell number) sums the values of
// the cells below x, below y and below z: running sums along z, of those
// along y, and of those along x, each added in that order whatever the thread
// count, so the tables are the same bit for bit. Each thread makes its own
// run of z in every row, so every entry is written once and the entry below
// it along x, which it adds, is one it wrote a slab before; the running sum
// along z up to its run it adds up afresh. A cell without photons adds
// nothing and is skipped: its sums are +0, which leave any sum as it was.
// Every entry is written, the zero ones at x, y or z = 0 included, so kept
// tables need no clearing.
template <class T, class Value, class Add>
void SumVolume(const TGatherTables& t, const bool* lit, int32_t threads, TZeroedVector<T>& table,
               Value value, Add add) {
  const size_t slab = static_cast<size_t>(t.NY + 1) * (t.NZ + 1);
  table.resize(slab * (t.NX + 1));
  const int64_t entries = t.NZ + 1;
  ParallelFor(threads, entries, (entries + threads - 1) / threads, [&](int64_t begin, int64_t end) {
    std::vector<T> alongY(end - begin);  // this slab's sums along z, of those along y
    for (int32_t x = 0; x <= t.NX; ++x) {
      std::fill(alongY.begin(), alongY.end(), T{});
      for (int32_t y = 0; y <= t.NY; ++y) {
        T* row = table.data() + t.At(x, y, 0);
        if (x == 0 || y == 0) {
          std::fill(row + begin, row + end, T{});
          continue;
        }
        if (begin == 0) row[0] = T{};
        const T* below = table.data() + t.At(x - 1, y, 0);
        const size_t first = (static_cast<size_t>(x - 1) * t.NY + (y - 1)) * t.NZ;  // z = 0
        T alongZ{};
        for (int64_t z = 1; z < begin; ++z)
          if (lit[first + z - 1]) add(alongZ, value(first + z - 1));
        for (int64_t z = std::max<int64_t>(begin, 1); z < end; ++z) {
          if (lit[first + z - 1]) add(alongZ, value(first + z - 1));
          T& p = alongY[z - begin];
          add(p, alongZ);
          row[z] = p;
          add(row[z], below[z]);
        }
      }
    }
  });
}

void MakeCountTable(const TCellFlags& flags, int32_t threads, TGatherTables& t) {
  SumVolume(
      t, flags.Lit.get(), threads, t.Counts,
      [&](size_t c) {
        return TCellCounts{flags.Count[c], 1};
      },
      [](TCellCounts& a, const TCellCounts& b) {
        a.Photons += b.Photons;
        a.Lit += b.Lit;
      });
}

void MakeSumTable(const TGridPhotonMap& grid, const TCellFlags& flags, int32_t threads,
                  TGatherTables& t) {
  using TSums = std::array<double, 3 * kShCoefficients>;
  SumVolume(
      t, flags.Lit.get(), threads, t.Sums,
      [&](size_t cell) {
        const TGridCell& c = grid.Cells[cell];
        TSums v;
        for (int i = 0; i < kShCoefficients; ++i) {
          v[3 * i] = c.Incident[i].R;
          v[3 * i + 1] = c.Incident[i].G;
          v[3 * i + 2] = c.Incident[i].B;
        }
        return v;
      },
      [](TSums& a, const TSums& b) {
        for (size_t k = 0; k < a.size(); ++k) a[k] += b[k];
      });
}

struct TBlockCounts {
  int64_t Photons, Lit;
};

// The block of cells within r of (x, y, z) on every axis, cut to the grid,
// as the eight table entries at its corners with their signs.
struct TBlock {
  size_t Corner[8];
  int Sign[8];
  int64_t Cells;
};

TBlock BlockAround(const TGatherTables& t, int32_t x, int32_t y, int32_t z, int32_t r) {
  const int32_t lo[3] = {std::max(x - r, 0), std::max(y - r, 0), std::max(z - r, 0)};
  const int32_t hi[3] = {std::min(x + r + 1, t.NX), std::min(y + r + 1, t.NY),
                         std::min(z + r + 1, t.NZ)};
  TBlock b;
  b.Cells = static_cast<int64_t>(hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
  for (int k = 0; k < 8; ++k) {
    int32_t c[3];
    int lows = 0;
    for (int a = 0; a < 3; ++a) {
      bool low = (k >> a) & 1;
      c[a] = low ? lo[a] : hi[a];
      lows += low;
    }
    b.Corner[k] = t.At(c[0], c[1], c[2]);
    b.Sign[k] = lows % 2 == 0 ? 1 : -1;
  }
  return b;
}

// The photons and the cells with photons in a block; the corners' signed sum
// runs in 64 bits, as its partial sums may pass what an entry holds.
TBlockCounts BlockCounts(const TGatherTables& t, const TBlock& b) {
  TBlockCounts n{0, 0};
  for (int k = 0; k < 8; ++k) {
    n.Photons += b.Sign[k] * int64_t{t.Counts[b.Corner[k]].Photons};
    n.Lit += b.Sign[k] * int64_t{t.Counts[b.Corner[k]].Lit};
  }
  return n;
}

// The shells gathered around (x, y, z): the first at which the block holds
// more than GatherCount photons, at least 1, and no more than fit the grid.
// The counts grow with the block, so there is one first; it is looked for
// at the guess and the shell below it first, as a rule the radius of the
// cell before, then found by halving.
int32_t GatherRadius(const TGridPhotonMap& grid, const TGatherTables& t, int32_t x, int32_t y,
                     int32_t z, int32_t guess) {
  auto enough = [&](int32_t r) {
    return BlockCounts(t, BlockAround(t, x, y, z, r)).Photons > grid.GatherCount;
  };
  const int32_t most = std::max(1, (std::max({grid.NX, grid.NY, grid.NZ}) - 1) / 2);
  const int32_t g = std::clamp(guess, 1, most);
  int32_t lo = 1, hi = most;
  if (enough(g)) {
    if (g == 1 || !enough(g - 1)) return g;
    hi = g - 1;
  } else {
    if (g == most) return most;
    lo = g + 1;
  }
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (enough(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// What adding up the block around (x, y, z) costs, in the units above.
int64_t BlockCost(const TGatherTables& t, int32_t x, int32_t y, int32_t z, int32_t r) {
  const TBlock b = BlockAround(t, x, y, z, r);
  return b.Cells + kLitCellCost * BlockCounts(t, b).Lit;
}

// The sums of the block's cells that hold photons, x, y and z ascending.
void AddLitCells(const TGridPhotonMap& grid, const bool* lit, int32_t x, int32_t y, int32_t z,
                 int32_t r, double (&total)[3 * kShCoefficients]) {
  const int32_t x1 = std::min(x + r, grid.NX - 1), y1 = std::min(y + r, grid.NY - 1);
  const int32_t z0 = std::max(z - r, 0), z1 = std::min(z + r, grid.NZ - 1);
  for (int32_t cx = std::max(x - r, 0); cx <= x1; ++cx)
    for (int32_t cy = std::max(y - r, 0); cy <= y1; ++cy) {
      const size_t row = (static_cast<size_t>(cx) * grid.NY + cy) * grid.NZ;
      for (int32_t cz = z0; cz <= z1; ++cz) {
        if (!lit[row + cz]) continue;
        const TRGB* v = grid.Cells[row + cz].Incident;
        for (int i = 0; i < kShCoefficients; ++i) {
          total[3 * i] += v[i].R;
          total[3 * i + 1] += v[i].G;
          total[3 * i + 2] += v[i].B;
        }
      }
    }
}

// The area of the surface inside a block of e cells a side: the square of
// its mean edge, as a wall through a block of near-cubic cells covers. Where
// the block is wider than the whole grid on an axis, the scene's surfaces
// reach no further along it than the grid does, and a surface lies along the
// block's two widest edges so cut: in a flat scene the grid's one cell across
// it is no edge of the surface (its mean edge made the area 4/9 of the
// plane's and the light 2.25 times too bright).
float GatherArea(const TGridPhotonMap& grid, int32_t e, TVector ext) {
  const int32_t n[3] = {grid.NX, grid.NY, grid.NZ};
  float edge[3];
  bool cut = false;
  for (int a = 0; a < 3; ++a) {
    edge[a] = static_cast<float>(e) / n[a] * VecComponent(ext, a);
    if (e > n[a]) {
      edge[a] = VecComponent(ext, a);
      cut = true;
    }
  }
  if (!cut) {
    float mean = (edge[0] + edge[1] + edge[2]) / 3.0f;
    return mean * mean;
  }
  std::sort(edge, edge + 3);
  return edge[1] * edge[2];
}

// Gathers the block around one surface cell and divides by the area of the
// surface in it. (A disc inscribed in a block one shell wider than the cells
// gathered, as this once used, counted the photons of a small block over
// twice the area they landed on, and even large blocks too dim.)
void GatherCell(TGridPhotonMap& grid, const TGatherTables& t, const bool* lit, bool fromTable,
                int32_t x, int32_t y, int32_t z, int32_t r, TVector ext) {
  float area = GatherArea(grid, 2 * r + 1, ext);
  if (!(area > 0.0f)) return;  // a mesh without extent
  double total[3 * kShCoefficients] = {};
  if (fromTable) {
    TBlock b = BlockAround(t, x, y, z, r);
    for (int k = 0; k < 8; ++k)
      for (int c = 0; c < 3 * kShCoefficients; ++c) total[c] += b.Sign[k] * t.Sums[b.Corner[k]][c];
  } else {
    AddLitCells(grid, lit, x, y, z, r, total);
  }
  TGridCell& cell = GridCell(grid, x, y, z);
  for (int i = 0; i < kShCoefficients; ++i) {
    TRGB sum{static_cast<float>(total[3 * i]), static_cast<float>(total[3 * i + 1]),
             static_cast<float>(total[3 * i + 2])};
    cell.Radiance[i] = RGBScale(sum, 1.0f / area);
  }
}

// Stored photons a thread finds the cells of at a time.
constexpr int64_t kStoreGrain = 1024;

// Photons the adding to the cells asks for ahead.
constexpr int64_t kPrefetchAhead = 16;

// What a photon adds to each of a cell's sums: its power times the basis
// function in its direction.
struct TPhotonShares {
  TRGB Share[kShCoefficients];
};

TPhotonShares PhotonShares(TVector direction, TRGB power) {
  TPhotonShares s;
  for (int i = 0; i < kShCoefficients; ++i) s.Share[i] = RGBScale(power, SHBasis(direction, i));
  return s;
}

// Asks for the cache lines that adding a photon to the cell writes.
void PrefetchPhotonCell(const TGridCell& cell) {
  const char* p = reinterpret_cast<const char*>(&cell);
  for (size_t at : {size_t{0}, size_t{64}, sizeof cell.Incident - 1, offsetof(TGridCell, Count)})
    __builtin_prefetch(p + at, 1);
}

void AddPhoton(TGridCell& cell, const TPhotonShares& shares) {
  for (int i = 0; i < kShCoefficients; ++i)
    cell.Incident[i] = RGBAdd(cell.Incident[i], shares.Share[i]);
  cell.Count += 1;
}

}  // namespace

void InitGridPhotonMap(int32_t maxPhotons, int32_t gatherCount, const TMesh& mesh,
                       TGridPhotonMap& grid, int32_t threads) {
  TVector ext = mesh.Size;
  float m = ext.X;
  if (ext.Y > m) m = ext.Y;
  if (ext.Z > m) m = ext.Z;
  const int32_t nx = AxisCells(ext.X, m), ny = AxisCells(ext.Y, m), nz = AxisCells(ext.Z, m);
  const size_t cells = static_cast<size_t>(nx) * ny * nz;
  // A grid of as many cells as the old one, the same scene's again as a rule,
  // is cleared in place: the first write to fresh pages waits for the system
  // to clear them, four times as long as clearing them here, and in a virtual
  // machine at times twenty. Otherwise the old cells go first, so the two
  // never coexist, and the new ones come zero and unwritten.
  TZeroedVector<TGridCell> kept;
  if (grid.Cells.size() == cells) kept.swap(grid.Cells);
  grid = TGridPhotonMap{};
  if (kept.empty()) {
    grid.Cells.resize(cells);
  } else {
    grid.Cells.swap(kept);
    ParallelFor(threads, static_cast<int64_t>(cells), kClearGrain, [&](int64_t begin, int64_t end) {
      std::fill(grid.Cells.begin() + begin, grid.Cells.begin() + end, TGridCell{});
    });
  }

  grid.MaxPhotons = maxPhotons;
  grid.GatherCount = gatherCount;
  grid.Bounds = mesh.Bounds;
  grid.NX = nx, grid.NY = ny, grid.NZ = nz;

  ParallelFor(threads, static_cast<int64_t>(mesh.Polygons.size()), kMarkGrain,
              [&](int64_t begin, int64_t end) {
                for (int64_t i = begin; i < end; ++i) {
                  const TPolygon& polygon = mesh.Polygons[i];
                  if (IsDiffuseLike(mesh.Materials[polygon.Material].Kind))
                    MarkSurface(grid, polygon, ext);
                }
              });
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
  AddPhoton(GridCell(grid, x, y, z), PhotonShares(direction, power));
}

void StoreGridPhotons(TGridPhotonMap& grid, const std::vector<const TGridStore*>& stores,
                      int32_t threads) {
  const int64_t n = static_cast<int64_t>(stores.size());
  std::vector<int32_t> slab(stores.size());
  std::vector<size_t> cell(stores.size());
  // The shares are worked out here, where the photons are spread evenly over
  // the threads; the slabs below, which may hold very different numbers of
  // photons, then only add them up.
  std::vector<TPhotonShares> shares(stores.size());
  ParallelFor(threads, n, kStoreGrain, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) {
      int32_t x, y, z;
      GridCellOf(grid, stores[i]->Position, x, y, z);
      slab[i] = x;
      cell[i] = (static_cast<size_t>(x) * grid.NY + y) * grid.NZ + z;
      shares[i] = PhotonShares(stores[i]->Direction, stores[i]->Power);
    }
  });
  // The photons sorted by slab, in list order within each (a counting sort).
  std::vector<int64_t> first(static_cast<size_t>(grid.NX) + 1);
  for (int32_t x : slab) ++first[x + 1];
  for (int32_t x = 0; x < grid.NX; ++x) first[x + 1] += first[x];
  std::vector<int64_t> next(first.begin(), first.end() - 1), order(stores.size());
  for (int64_t i = 0; i < n; ++i) order[next[slab[i]]++] = i;
  // The cells are far apart, a cache miss each: each is asked for some
  // photons ahead, so that many misses wait together. (Adding a round's
  // photons took 28 % less time on the Cornell example.)
  ParallelFor(threads, grid.NX, 1, [&](int64_t begin, int64_t end) {
    const int64_t last = first[end];
    for (int64_t k = first[begin]; k < last; ++k) {
      if (k + kPrefetchAhead < last)
        PrefetchPhotonCell(grid.Cells[cell[order[k + kPrefetchAhead]]]);
      AddPhoton(grid.Cells[cell[order[k]]], shares[order[k]]);
    }
  });
}

void PrecalcGridRadiance(TGridPhotonMap& grid, int32_t threads) {
  TGatherTables tables;
  PrecalcGridRadiance(grid, threads, tables);
}

void PrecalcGridRadiance(TGridPhotonMap& grid, int32_t threads, TGatherTables& tables) {
  TVector ext = BBoxSize(grid.Bounds);
  tables.NX = grid.NX, tables.NY = grid.NY, tables.NZ = grid.NZ;
  const TCellFlags flags = ReadCellFlags(grid, threads);
  MakeCountTable(flags, threads, tables);
  // Cells are numbered x + NX (y + NY z), as the caption counts them. Each
  // gather reads only Incident and the tables, which stay as they are, and
  // writes only its own cell's Radiance, so cells may be done in any order.
  const int64_t nx = grid.NX, ny = grid.NY, total = nx * ny * grid.NZ;
  auto at = [&](int64_t c, int32_t& x, int32_t& y, int32_t& z) {
    x = static_cast<int32_t>(c % nx);
    y = static_cast<int32_t>(c / nx % ny);
    z = static_cast<int32_t>(c / (nx * ny));
  };
  // Each z plane lists its own surface cells; the lists are joined in order.
  // (Split from the cell number, three divisions a cell, the look cost more
  // than the flags' reads.)
  std::vector<std::vector<int64_t>> planes(grid.NZ);
  ParallelFor(threads, grid.NZ, 1, [&](int64_t begin, int64_t end) {
    for (int64_t z = begin; z < end; ++z)
      for (int64_t y = 0; y < ny; ++y)
        for (int64_t x = 0; x < nx; ++x)
          if (flags.Surface[(x * ny + y) * grid.NZ + z]) planes[z].push_back(x + nx * (y + ny * z));
  });
  std::vector<int64_t>& surface = tables.Surface;
  surface.clear();
  for (const std::vector<int64_t>& plane : planes)
    surface.insert(surface.end(), plane.begin(), plane.end());
  const int64_t cells = static_cast<int64_t>(surface.size());
  std::vector<int32_t>& radius = tables.Radius;
  radius.resize(surface.size());
  std::atomic<int64_t> cost{0};
  ParallelFor(threads, cells, 1024, [&](int64_t begin, int64_t end) {
    int32_t x, y, z, r = 1;
    int64_t blocks = 0;
    for (int64_t i = begin; i < end; ++i) {
      at(surface[i], x, y, z);
      radius[i] = r = GatherRadius(grid, tables, x, y, z, r);
      blocks += BlockCost(tables, x, y, z, radius[i]);
    }
    cost += blocks;
  });
  // The sums' table, made once, before any gather reads it. (Kept tables may
  // hold the sums of an earlier grid: they are read only when made anew.)
  const bool fromTable = cost > kTableCellCost * total;
  if (fromTable) MakeSumTable(grid, flags, threads, tables);
  TProgress progress{"Precalculating Radiance..."};
  ParallelForWithProgress(
      threads, cells, 256, 100,
      [&](int64_t begin, int64_t end) {
        int32_t x, y, z;
        for (int64_t i = begin; i < end; ++i) {
          at(surface[i], x, y, z);
          GatherCell(grid, tables, flags.Lit.get(), fromTable, x, y, z, radius[i], ext);
        }
      },
      [&](int64_t done) {
        // The caption shows where the last surface cell done would lie, had
        // they been done in order.
        const int64_t last = done > 0 ? surface[done - 1] : 0;
        ShowProgress(progress,
                     ProgressPercent(static_cast<double>(last), static_cast<double>(total)));
      });
}

// GridIrradiance convolves with the hemisphere through bands 0 and 1 only (its
// band 2 factor is 0), which weighs a direction at cosine c to the normal by
// 1/2 + 3/4 c. That is 1 on average for light arriving as from a diffuse
// surface (mean cosine 2/3), but light from a lamp near the normal counted
// up to 1.25 times and grazing light half. The direction stored keeps the
// photon's side of the surface and its azimuth and meets the normal at
// cosine 2/3, where the weight is 1 (and 0 at -2/3, on the other side).
TVector GridStoreDirection(TVector direction, TVector normal) {
  float c = VecDot(direction, normal);
  TVector tangent = VecSub(direction, VecScale(normal, c));
  float t = VecLength(tangent);
  // Arriving along the normal: any azimuth will do.
  if (!(t > 1e-6f)) {
    tangent = VecPerpendicular(normal);
    t = VecLength(tangent);
  }
  const float side = c < 0.0f ? -2.0f / 3.0f : 2.0f / 3.0f, across = std::sqrt(5.0f) / 3.0f;
  return VecAdd(VecScale(normal, side), VecScale(tangent, across / t));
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
