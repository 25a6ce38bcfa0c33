#include "photon/grid_photon_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "math/constants.h"
#include "math/halton.h"
#include "scene/mesh.h"
#include "scene/progress_log.h"

namespace {

TPolygon Triangle(TVector a, TVector b, TVector c, int32_t material) {
  TPolygon p;
  p.Vertices[0].Position = a;
  p.Vertices[1].Position = b;
  p.Vertices[2].Position = c;
  p.Bounds = BBoxEmpty();
  for (TVector v : {a, b, c}) BBoxExtend(p.Bounds, v);
  p.Material = material;
  return p;
}

// A mesh box from min to max; its polygons are added by the caller.
void SetBox(TMesh& mesh, TVector min, TVector max) {
  mesh.Bounds = {min, max};
  mesh.Size = VecSub(max, min);
}

// An 80^3 grid over the unit cube with no surface marked.
TGridPhotonMap UnitGrid(int32_t gather) {
  TGridPhotonMap grid;
  grid.GatherCount = gather;
  grid.NX = grid.NY = grid.NZ = 80;
  grid.Bounds = {{0, 0, 0}, {1, 1, 1}};
  grid.Cells.assign(80 * 80 * 80, TGridCell{});
  return grid;
}

TVector CellCentre(int32_t x, int32_t y, int32_t z) {
  return VecSet((x + 0.5f) / 80, (y + 0.5f) / 80, (z + 0.5f) / 80);
}

// A grid of cells 0.1 a side with 40 photons scattered over it and every
// other cell a surface cell.
TGridPhotonMap ScatteredGrid(int32_t nx, int32_t ny, int32_t nz, uint32_t seed) {
  TGridPhotonMap grid;
  grid.NX = nx, grid.NY = ny, grid.NZ = nz;
  const TVector size{0.1f * nx, 0.1f * ny, 0.1f * nz};
  grid.Bounds = {{0, 0, 0}, size};
  grid.Cells.assign(static_cast<size_t>(nx) * ny * nz, TGridCell{});
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < 40; ++i) {
    TVector p{size.X * unit(rng), size.Y * unit(rng), size.Z * unit(rng)};
    StoreGridPhoton(grid, p, VecNormalize({unit(rng) - 0.5f, 1, unit(rng)}), {1, 2, 3});
  }
  for (size_t c = 0; c < grid.Cells.size(); c += 2) grid.Cells[c].HasSurface = true;
  return grid;
}

}  // namespace

TEST(GridPhotonMap, CellCountsFollowTheLongestSide) {
  struct Case {
    TVector size;
    int32_t nx, ny, nz;
  } cases[] = {
      {{1, 1, 1}, 80, 80, 80},     {{2, 1, 1}, 80, 40, 40}, {{0.3f, 0.6f, 1.2f}, 20, 40, 80},
      {{1, 0.001f, 1}, 80, 1, 80},  // a flat scene keeps one cell on its thin axis
      {{0, 0, 0}, 1, 1, 1},         // a mesh without extent
  };
  for (const Case& c : cases) {
    TMesh mesh;
    SetBox(mesh, {0, 0, 0}, c.size);
    TGridPhotonMap grid;
    InitGridPhotonMap(10, 5, mesh, grid);
    EXPECT_EQ(grid.NX, c.nx);
    EXPECT_EQ(grid.NY, c.ny);
    EXPECT_EQ(grid.NZ, c.nz);
    EXPECT_EQ(grid.Cells.size(), static_cast<size_t>(c.nx) * c.ny * c.nz);
    // Any point, inside or not, maps to a cell of the grid.
    for (TVector p : {TVector{-5, 0.5f, 9}, TVector{0.5f, 0.5f, 0.5f}, TVector{NAN, 1, 1}}) {
      int32_t x, y, z;
      GridCellOf(grid, p, x, y, z);
      EXPECT_TRUE(x >= 0 && x < c.nx && y >= 0 && y < c.ny && z >= 0 && z < c.nz);
    }
  }
}

TEST(GridPhotonMap, OnlyDiffuseLikeTrianglesMarkTheCellsTheyCross) {
  TMesh mesh;
  SetBox(mesh, {0, 0, 0}, {1, 1, 1});
  mesh.Materials = {MakeDiffuse({1, 1, 1}), MakeMirror({1, 1, 1}), MakeGlossy({1, 1, 1}, 10)};
  const float y = 0.503f;  // inside cell layer 40
  mesh.Polygons = {
      Triangle({0, y, 0}, {0, y, 1}, {1, y, 0}, 0), Triangle({1, y, 0}, {0, y, 1}, {1, y, 1}, 2),
      Triangle({0.2f, 0, 0}, {0.2f, 1, 0}, {0.2f, 0, 1}, 1),  // a mirror wall marks nothing
  };
  TGridPhotonMap grid;
  InitGridPhotonMap(10, 5, mesh, grid);
  int32_t marked = 0;
  for (int32_t x = 0; x < 80; ++x)
    for (int32_t cy = 0; cy < 80; ++cy)
      for (int32_t z = 0; z < 80; ++z)
        if (GridCell(grid, x, cy, z).HasSurface) {
          ++marked;
          EXPECT_EQ(cy, 40);
        }
  EXPECT_EQ(marked, 80 * 80);
}

// Many small triangles, neighbours sharing cells, mark the same cells on
// any number of threads.
TEST(GridPhotonMap, SurfaceCellsAreTheSameForAnyThreadCount) {
  TMesh mesh;
  SetBox(mesh, {0, 0, 0}, {1, 1, 1});
  mesh.Materials = {MakeDiffuse({1, 1, 1}), MakeMirror({1, 1, 1})};
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < 3000; ++i) {
    TVector a{unit(rng), unit(rng), unit(rng)};
    auto near = [&] { return VecAdd(a, VecScale({unit(rng), unit(rng), unit(rng)}, 0.05f)); };
    mesh.Polygons.push_back(Triangle(a, near(), near(), i % 7 == 0));
  }
  std::vector<bool> first;
  for (int32_t threads : {1, 2, 4}) {
    TGridPhotonMap grid;
    InitGridPhotonMap(10, 5, mesh, grid, threads);
    std::vector<bool> marked;
    for (const TGridCell& cell : grid.Cells) marked.push_back(cell.HasSurface);
    if (threads == 1) {
      first = marked;
      EXPECT_GT(std::count(first.begin(), first.end(), true), 3000);
    }
    EXPECT_TRUE(marked == first) << threads << " threads";
  }
}

// Small triangles in a box far from the origin, many with corners on the
// faces between cells and some lying in such a face, mark exactly the cells
// that the overlap test accepts among all those around them.
TEST(GridPhotonMap, SmallTrianglesMarkEveryCellTheOverlapTestAccepts) {
  const TVector min{100.0f, -3.0f, 50.0f}, size{8.0f, 6.0f, 8.0f};
  const int32_t n[3] = {80, 60, 80};
  auto face = [&](int a, int32_t i) {
    return VecComponent(min, a) +
           static_cast<float>(i) / static_cast<float>(n[a]) * VecComponent(size, a);
  };
  auto snap = [&](TVector& v, int a) {
    const float f = (VecComponent(v, a) - VecComponent(min, a)) / VecComponent(size, a) * n[a];
    const float at = face(a, std::clamp(static_cast<int32_t>(std::lround(f)), 0, n[a]));
    v = VecSet(a == 0 ? at : v.X, a == 1 ? at : v.Y, a == 2 ? at : v.Z);
  };
  TMesh mesh;
  SetBox(mesh, min, VecAdd(min, size));
  mesh.Materials = {MakeDiffuse({1, 1, 1})};
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < 3000; ++i) {
    TVector c[3];
    c[0] = VecAdd(min, {size.X * unit(rng), size.Y * unit(rng), size.Z * unit(rng)});
    for (int k = 1; k < 3; ++k)
      c[k] = VecAdd(c[0], VecScale({unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f}, 0.3f));
    const int a = i % 3;
    if (i % 4 == 1) snap(c[0], a);
    if (i % 4 == 2)
      for (TVector& v : c) snap(v, a);  // in the face between two layers of cells
    mesh.Polygons.push_back(Triangle(c[0], c[1], c[2], 0));
  }
  TGridPhotonMap grid;
  InitGridPhotonMap(10, 5, mesh, grid, 2);
  ASSERT_EQ(grid.NX, n[0]);
  ASSERT_EQ(grid.NY, n[1]);
  ASSERT_EQ(grid.NZ, n[2]);
  std::vector<bool> expected(grid.Cells.size());
  for (const TPolygon& p : mesh.Polygons) {
    int32_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      auto cell = [&](float v) {
        return static_cast<int32_t>(
            std::floor((v - VecComponent(min, a)) / VecComponent(size, a) * n[a]));
      };
      lo[a] = std::max(cell(VecComponent(p.Bounds.Min, a)) - 3, 0);
      hi[a] = std::min(cell(VecComponent(p.Bounds.Max, a)) + 3, n[a] - 1);
    }
    for (int32_t x = lo[0]; x <= hi[0]; ++x)
      for (int32_t y = lo[1]; y <= hi[1]; ++y)
        for (int32_t z = lo[2]; z <= hi[2]; ++z) {
          const TBBox box{{face(0, x), face(1, y), face(2, z)},
                          {face(0, x + 1), face(1, y + 1), face(2, z + 1)}};
          if (TriBoxOverlap(box, p.Vertices[0].Position, p.Vertices[1].Position,
                            p.Vertices[2].Position))
            expected[(static_cast<size_t>(x) * n[1] + y) * n[2] + z] = true;
        }
  }
  int64_t marked = 0, differing = 0;
  for (size_t c = 0; c < expected.size(); ++c) {
    marked += grid.Cells[c].HasSurface;
    differing += grid.Cells[c].HasSurface != expected[c];
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(marked, 3000);
}

// A grid made again, of as many cells (its old ones are then cleared in
// place) or of another number, is the grid made afresh: every cell's bytes,
// its sizes and counts, and only the new mesh's surface marked.
TEST(GridPhotonMap, InitReplacesTheOldGridWhole) {
  TMesh old;
  SetBox(old, {0, 0, 0}, {1, 1, 1});
  old.Materials = {MakeDiffuse({1, 1, 1})};
  old.Polygons = {Triangle({0, 0.2f, 0}, {0, 0.2f, 1}, {1, 0.2f, 0}, 0)};
  for (TVector size : {TVector{1, 1, 1}, TVector{2, 1, 1}}) {
    TMesh mesh;
    SetBox(mesh, {-1, 0, 3}, VecAdd({-1, 0, 3}, size));
    mesh.Materials = {MakeDiffuse({1, 1, 1})};
    mesh.Polygons = {Triangle({-1, 0.7f, 3}, {-1, 0.7f, 4}, {size.X - 1, 0.7f, 3}, 0)};
    TGridPhotonMap fresh;
    InitGridPhotonMap(20, 7, mesh, fresh, 2);

    TGridPhotonMap grid;
    InitGridPhotonMap(10, 5, old, grid, 2);
    for (TGridCell& cell : grid.Cells) {  // every field of every cell written
      std::fill(cell.Incident, cell.Incident + 9, TRGB{1, 2, 3});
      std::fill(cell.Radiance, cell.Radiance + 9, TRGB{4, 5, 6});
      cell.HasSurface = true;
      cell.Count = 8;
    }
    grid.StoredPhotons = 1;
    InitGridPhotonMap(20, 7, mesh, grid, 2);
    SCOPED_TRACE(testing::Message() << "size " << size.X);
    EXPECT_EQ(grid.NX, fresh.NX);
    EXPECT_EQ(grid.NY, fresh.NY);
    EXPECT_EQ(grid.NZ, fresh.NZ);
    EXPECT_EQ(grid.StoredPhotons, 0);
    EXPECT_EQ(grid.MaxPhotons, 20);
    EXPECT_EQ(grid.GatherCount, 7);
    EXPECT_EQ(grid.Bounds.Min.Z, 3.0f);
    ASSERT_EQ(grid.Cells.size(), fresh.Cells.size());
    EXPECT_EQ(0, std::memcmp(grid.Cells.data(), fresh.Cells.data(),
                             fresh.Cells.size() * sizeof(TGridCell)));
    EXPECT_GT(std::count_if(grid.Cells.begin(), grid.Cells.end(),
                            [](const TGridCell& c) { return c.HasSurface; }),
              1000);
  }
}

// Each case fills one photon into every cell near a surface cell (plus an
// extra load in the cell itself) and checks the edge of the block that the
// gather ends with: Radiance[0] = (photons within the block) * Y_0 / (edge / 80)^2,
// the area of a wall through the block.
TEST(GridPhotonMap, GatherGrowsUntilItHoldsMoreThanGatherCount) {
  struct Case {
    int32_t x, y, z, own, gather, edge;
  } cases[] = {
      {10, 10, 10, 100, 50, 3},      // own count above GatherCount: still one shell
      {10, 10, 10, 0, 26, 3},        // 26 + 1 after shell 1 > 26
      {10, 10, 10, 0, 27, 5},        // 27 is not more than 27
      {0, 0, 0, 0, 7, 3},            // a corner: 7 neighbours inside, full area
      {40, 40, 40, 0, 1 << 30, 79},  // never enough: stops at the grid size
  };
  for (const Case& c : cases) {
    TGridPhotonMap grid = UnitGrid(c.gather);
    const int32_t reach = 3;
    for (int32_t x = std::max(c.x - reach, 0); x <= std::min(c.x + reach, 79); ++x)
      for (int32_t y = std::max(c.y - reach, 0); y <= std::min(c.y + reach, 79); ++y)
        for (int32_t z = std::max(c.z - reach, 0); z <= std::min(c.z + reach, 79); ++z)
          StoreGridPhoton(grid, CellCentre(x, y, z), {0, 1, 0}, {1, 1, 1});
    for (int32_t i = 0; i < c.own; ++i)
      StoreGridPhoton(grid, CellCentre(c.x, c.y, c.z), {0, 1, 0}, {1, 1, 1});
    GridCell(grid, c.x, c.y, c.z).HasSurface = true;
    PrecalcGridRadiance(grid, 2);

    int32_t gathered = (c.edge - 1) / 2;
    int32_t photons = 0;
    for (int32_t x = c.x - gathered; x <= c.x + gathered; ++x)
      for (int32_t y = c.y - gathered; y <= c.y + gathered; ++y)
        for (int32_t z = c.z - gathered; z <= c.z + gathered; ++z)
          if (x >= 0 && x < 80 && y >= 0 && y < 80 && z >= 0 && z < 80)
            photons += GridCell(grid, x, y, z).Count;
    float edge = c.edge / 80.0f;
    float expected = photons * 0.282095f / (edge * edge);
    EXPECT_NEAR(GridCell(grid, c.x, c.y, c.z).Radiance[0].G, expected, expected * 1e-4f)
        << "cell " << c.x << " gather " << c.gather;
  }
}

// A plane of cells with one photon each, in grids over a 1 x h x 1 box: the
// gather of r = 1 takes 9 photons of the plane and divides them by the area
// of the plane inside the block, (3/80)^2, however thin the grid is across
// the plane. Where the box is thinner than the block, its cells across the
// plane are no edge of it: a flat scene's one cell once made the area 4/9
// as large, a box two cells thick 1.14 times as large.
TEST(GridPhotonMap, GatherAreaLiesAlongThePlaneHoweverThinTheGrid) {
  struct Case {
    float h;
    int32_t ny;
  } cases[] = {{0.0f, 1}, {0.001f, 1}, {0.03f, 2}, {1.0f, 80}};
  for (const Case& c : cases) {
    TMesh mesh;
    SetBox(mesh, {0, 0, 0}, {1, c.h, 1});
    TGridPhotonMap grid;
    InitGridPhotonMap(0, 8, mesh, grid);
    ASSERT_EQ(grid.NY, c.ny);
    for (int32_t x = 30; x < 50; ++x)
      for (int32_t z = 30; z < 50; ++z) {
        GridCell(grid, x, 0, z).HasSurface = true;
        StoreGridPhoton(grid, {(x + 0.5f) / 80, 0, (z + 0.5f) / 80}, {0, 1, 0}, {1, 1, 1});
      }
    PrecalcGridRadiance(grid, 2);
    const float expected = 9 * 0.282095f * (80.0f / 3) * (80.0f / 3);
    EXPECT_NEAR(GridCell(grid, 40, 0, 40).Radiance[0].G, expected, expected * 1e-4f)
        << "height " << c.h;
  }
}

// Photons arriving with uniform radiance from the upper hemisphere (cosine-
// distributed directions) on a plane: the irradiance is their flux density
// for the upward normal and 0 for the downward one; the lookup doubles it.
TEST(GridPhotonMap, UniformSkyOnAPlaneGivesTheAnalyticIrradiance) {
  TGridPhotonMap grid = UnitGrid(50);
  const float y = 0.503f;
  const int32_t perCell = 400;
  int32_t index = 1;
  for (int32_t cx = 30; cx < 50; ++cx) {
    for (int32_t cz = 30; cz < 50; ++cz) {
      GridCell(grid, cx, 40, cz).HasSurface = true;
      for (int32_t k = 0; k < perCell; ++k, ++index) {
        float u1 = RadicalInverse(index, 2), u2 = RadicalInverse(index, 3);
        float phi = 2.0f * kPiF * u1;
        TVector dir{std::sin(phi) * std::sqrt(u2), std::sqrt(1 - u2),
                    std::cos(phi) * std::sqrt(u2)};
        TVector p{(cx + RadicalInverse(index, 5)) / 80, y, (cz + RadicalInverse(index, 7)) / 80};
        StoreGridPhoton(grid, p, dir, {0.5f, 1.0f, 2.0f});
      }
    }
  }
  PrecalcGridRadiance(grid, 2);

  // Every cell holds 400 photons of power 1 (green) on 1/80 x 1/80.
  float density = perCell * 80.0f * 80.0f;
  TVector p{40.5f / 80, y, 40.5f / 80};
  TRGB up = GridIrradiance(grid, p, {0, 1, 0});
  EXPECT_NEAR(up.G, 2.0f * density, 0.02f * density);
  EXPECT_NEAR(up.R, 0.5f * up.G, 1e-3f * density);
  EXPECT_NEAR(up.B, 2.0f * up.G, 1e-3f * density);
  TRGB down = GridIrradiance(grid, p, {0, -1, 0});
  EXPECT_NEAR(down.G, 0.0f, 0.02f * density);
  // The cell above is lit through its shell but has no surface: black.
  TRGB above = GridIrradiance(grid, {40.5f / 80, y + 1.0f / 80, 40.5f / 80}, {0, 1, 0});
  EXPECT_EQ(above.G, 0.0f);
}

// Photons of one angle of arrival on a plane of cells, stored with the
// direction GridStoreDirection gives for the plane's normal: the lookup with
// that normal counts each exactly once, whatever the angle (stored with their
// own direction they counted 1/2 + 3/4 cos times), and the other side of the
// plane receives nothing.
TEST(GridPhotonMap, StoredDirectionsCountOnceOnTheirSurface) {
  const TVector normal = VecNormalize({0.3f, 1, -0.2f});
  for (float c : {1.0f, 0.8f, 0.5f, 0.1f, 0.0f, -0.6f}) {
    TGridPhotonMap grid = UnitGrid(50);
    TVector side = VecPerpendicular(normal);
    TVector arrival = VecAdd(VecScale(normal, c), VecScale(side, std::sqrt(1 - c * c)));
    TVector stored = GridStoreDirection(arrival, normal);
    EXPECT_NEAR(VecLength(stored), 1.0f, 1e-5f);
    const TVector p = CellCentre(40, 40, 40);
    GridCell(grid, 40, 40, 40).HasSurface = true;
    for (int32_t x = 39; x <= 41; ++x)
      for (int32_t z = 39; z <= 41; ++z)
        for (int32_t k = 0; k < 20; ++k)
          StoreGridPhoton(grid, CellCentre(x, 40, z), stored, {1, 1, 1});
    PrecalcGridRadiance(grid, 1);
    // 180 photons of power 1 over the 3 x 3 cells of the block; the lookup doubles.
    const float density = 180 * 80.0f * 80.0f / 9.0f;
    const TVector front = c < 0.0f ? VecNegate(normal) : normal;
    EXPECT_NEAR(GridIrradiance(grid, p, front).G, 2.0f * density, 1e-4f * density) << c;
    EXPECT_NEAR(GridIrradiance(grid, p, VecNegate(front)).G, 0.0f, 1e-4f * density) << c;
  }
}

TEST(GridPhotonMap, NoPhotonsGiveBlackEverywhere) {
  TGridPhotonMap grid = UnitGrid(10);
  for (int32_t x = 0; x < 80; x += 7) GridCell(grid, x, x, x).HasSurface = true;
  PrecalcGridRadiance(grid, 2);
  for (int32_t x = 0; x < 80; x += 7) {
    TRGB e = GridIrradiance(grid, CellCentre(x, x, x), {0, 0, 1});
    EXPECT_EQ(e.R + e.G + e.B, 0.0f);
  }
  TGridPhotonMap empty;
  TRGB none = GridIrradiance(empty, {0, 0, 0}, {0, 1, 0});
  EXPECT_EQ(none.R + none.G + none.B, 0.0f);
}

// A list of photons, many to a cell and some outside the box, is added on
// any number of threads as adding them one after another adds them: every
// cell's sums bit for bit.
TEST(GridPhotonMap, StoringAListIsTheSameForAnyThreadCount) {
  TGridPhotonMap one = ScatteredGrid(9, 6, 14, 3);
  std::mt19937 rng(12);
  std::uniform_real_distribution<float> unit(-0.1f, 1.5f);
  std::vector<TGridStore> list(5000);
  for (TGridStore& store : list) {
    store = {{unit(rng), unit(rng), unit(rng)},
             VecNormalize({unit(rng) - 0.7f, unit(rng) - 0.7f, 1}),
             {unit(rng), 2 * unit(rng), 3 * unit(rng)}};
  }
  list[7].Position = {NAN, 0.5f, 0.5f};
  std::vector<const TGridStore*> stores;
  for (const TGridStore& store : list) stores.push_back(&store);
  const TGridPhotonMap start = one;
  for (const TGridStore& store : list)
    StoreGridPhoton(one, store.Position, store.Direction, store.Power);
  for (int32_t threads : {1, 2, 4}) {
    TGridPhotonMap grid = start;
    StoreGridPhotons(grid, stores, threads);
    EXPECT_EQ(
        0, std::memcmp(one.Cells.data(), grid.Cells.data(), grid.Cells.size() * sizeof(TGridCell)))
        << threads << " threads";
  }
}

namespace {

// The sums' table as its entries are defined: running sums along z, of those
// along y, and of those along x, each added in that order.
std::vector<std::array<double, 27>> FoldedSums(const TGridPhotonMap& grid) {
  const int32_t nx = grid.NX, ny = grid.NY, nz = grid.NZ;
  auto at = [&](int32_t x, int32_t y, int32_t z) {
    return (static_cast<size_t>(x) * (ny + 1) + y) * (nz + 1) + z;
  };
  std::vector<std::array<double, 27>> alongZ((nx + 1) * (ny + 1) * (nz + 1)), alongY = alongZ,
                                                                              table = alongZ;
  for (int32_t x = 1; x <= nx; ++x)
    for (int32_t y = 1; y <= ny; ++y)
      for (int32_t z = 1; z <= nz; ++z)
        for (int c = 0; c < 27; ++c) {
          const TRGB& v = GridCell(grid, x - 1, y - 1, z - 1).Incident[c / 3];
          alongZ[at(x, y, z)][c] = alongZ[at(x, y, z - 1)][c] + (c % 3 == 0   ? v.R
                                                                 : c % 3 == 1 ? v.G
                                                                              : v.B);
          alongY[at(x, y, z)][c] = alongY[at(x, y - 1, z)][c] + alongZ[at(x, y, z)][c];
          table[at(x, y, z)][c] = alongY[at(x, y, z)][c] + table[at(x - 1, y, z)][c];
        }
  return table;
}

}  // namespace

// The tables are made and each cell gathered on any number of threads: the
// sums' table is its fold in the defined order, and the counts' table and
// the radiance are the same bit for bit, with blocks small enough to add up
// their cells, which leave the sums' table unmade, and with blocks that read
// it. (With 2 and 4 threads, runs of z begin past cells with photons, whose
// running sums each thread adds up afresh.)
TEST(GridPhotonMap, PrecalculationIsTheSameForAnyThreadCount) {
  TGridPhotonMap grid;
  grid.NX = 13, grid.NY = 20, grid.NZ = 30;
  grid.Bounds = {{0, 0, 0}, {1.3f, 2, 3}};
  grid.Cells.assign(13 * 20 * 30, TGridCell{});
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < 20000; ++i) {
    TVector p{1.3f * unit(rng), 2 * unit(rng) * unit(rng), 3 * unit(rng)};
    StoreGridPhoton(grid, p, VecNormalize({unit(rng) - 0.5f, 1, unit(rng) - 0.5f}), {1, 2, 3});
  }
  for (size_t c = 0; c < grid.Cells.size(); c += 3) grid.Cells[c].HasSurface = true;
  const std::vector<std::array<double, 27>> folded = FoldedSums(grid);
  for (int32_t gather : {4, 40, 8000}) {
    grid.GatherCount = gather;
    TZeroedVector<TGridCell> first;
    TZeroedVector<TCellCounts> firstCounts;
    for (int32_t threads : {1, 2, 4}) {
      SCOPED_TRACE(testing::Message() << "gather " << gather << ", " << threads << " threads");
      for (TGridCell& cell : grid.Cells) std::fill(cell.Radiance, cell.Radiance + 9, TRGB{0, 0, 0});
      TGatherTables tables;
      PrecalcGridRadiance(grid, threads, tables);
      ASSERT_EQ(tables.Sums.empty(), gather < 40);  // small blocks add up their cells
      if (gather >= 40) {
        ASSERT_EQ(tables.Sums.size(), folded.size());
        EXPECT_EQ(0, std::memcmp(folded.data(), tables.Sums.data(), folded.size() * 27 * 8));
      }
      if (threads == 1) {
        first = grid.Cells;
        firstCounts = tables.Counts;
        continue;
      }
      EXPECT_TRUE(firstCounts == tables.Counts);
      EXPECT_EQ(0, std::memcmp(first.data(), grid.Cells.data(), first.size() * sizeof(TGridCell)));
    }
  }
}

// The gather adds up the cells of its block, or for large blocks takes the
// sums from summed-volume tables: on a grid of uneven sides, with few photons
// and gather counts from small to beyond every photon, each cell's radiance
// is the one of growing its block cell by cell.
TEST(GridPhotonMap, GatherFromTablesMatchesGrowingTheBlock) {
  TGridPhotonMap grid = ScatteredGrid(12, 7, 5, 4);
  for (int32_t gather : {0, 3, 20, 1000}) {
    grid.GatherCount = gather;
    PrecalcGridRadiance(grid, 2);
    for (int32_t x = 0; x < grid.NX; ++x)
      for (int32_t y = 0; y < grid.NY; ++y)
        for (int32_t z = 0; z < grid.NZ; ++z) {
          if (!GridCell(grid, x, y, z).HasSurface) continue;
          auto block = [&](int32_t r, int32_t& count) {
            double sum = 0.0;
            count = 0;
            for (int32_t i = std::max(x - r, 0); i <= std::min(x + r, grid.NX - 1); ++i)
              for (int32_t j = std::max(y - r, 0); j <= std::min(y + r, grid.NY - 1); ++j)
                for (int32_t k = std::max(z - r, 0); k <= std::min(z + r, grid.NZ - 1); ++k) {
                  sum += GridCell(grid, i, j, k).Incident[2].B;
                  count += GridCell(grid, i, j, k).Count;
                }
            return sum;
          };
          int32_t r = 1, count = 0;
          double sum = block(r, count);
          while (count <= gather && 2 * (r + 1) + 1 <= 12) sum = block(++r, count);
          float e = 2.0f * r + 1.0f;
          // A block wider than the grid's 7 cells along y reaches no surface
          // beyond them: the surface in it lies along x and y, 0.7 across.
          float edge = (e / 12 * 1.2f + e / 7 * 0.7f + e / 5 * 0.5f) / 3.0f;
          float area = e <= 7 ? edge * edge : e / 12 * 1.2f * 0.7f;
          float expected = static_cast<float>(sum) / area;
          ASSERT_NEAR(GridCell(grid, x, y, z).Radiance[2].B, expected,
                      1e-5f * std::fabs(expected) + 1e-9f)
              << "cell " << x << " " << y << " " << z << " gather " << gather;
        }
  }
}

// Tables kept from a precalculation of another grid, of the same number of
// cells in another shape and with other photons, give each cell the
// radiance that new tables give, bit for bit, with blocks small and large,
// whether or not the other grid's blocks needed the sums' table.
TEST(GridPhotonMap, KeptTablesGiveTheRadianceOfNewOnes) {
  for (int32_t gather : {3, 1000})
    for (int32_t before : {3, 1000}) {
      TGridPhotonMap grid = ScatteredGrid(12, 7, 5, 4), other = ScatteredGrid(5, 7, 12, 9);
      grid.GatherCount = gather;
      other.GatherCount = before;
      PrecalcGridRadiance(grid, 2);
      const TZeroedVector<TGridCell> fresh = grid.Cells;
      TGatherTables kept;
      PrecalcGridRadiance(other, 2, kept);
      PrecalcGridRadiance(grid, 1, kept);
      EXPECT_EQ(0, std::memcmp(fresh.data(), grid.Cells.data(), fresh.size() * sizeof(TGridCell)))
          << "gather " << gather << " after " << before;
    }
}

TEST(GridPhotonMap, PrecalculationReportsWholePercentagesOnce) {
  TProgressLog log;
  std::vector<std::string>& captions = log.Texts;
  TGridPhotonMap grid = UnitGrid(10);
  for (int32_t z = 0; z < 80; ++z) GridCell(grid, 0, 0, z).HasSurface = true;
  PrecalcGridRadiance(grid, 2);
  ASSERT_FALSE(captions.empty());
  EXPECT_EQ(captions.front(), "Precalculating Radiance...0%");
  EXPECT_EQ(captions.back(), "Precalculating Radiance...99%");
  EXPECT_EQ(std::adjacent_find(captions.begin(), captions.end()), captions.end());
}
