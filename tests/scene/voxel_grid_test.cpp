#include "scene/voxel_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "math/halton.h"
#include "scene/mesh_fixture.h"

namespace {

std::vector<int32_t> CellList(const TMesh& mesh, int32_t x, int32_t y, int32_t z) {
  TPolygonList l = VoxelCell(mesh.Voxel, x, y, z);
  return std::vector<int32_t>(l.Items, l.Items + l.Count);
}

// Every cell's list must be exactly the polygons that pass the overlap test
// against that cell, ascending.
void ExpectListsMatchBruteForce(const TMesh& mesh) {
  const TVoxel& v = mesh.Voxel;
  ASSERT_EQ(v.CellStart.size(), size_t(v.NX) * v.NY * v.NZ + 1);
  EXPECT_EQ(v.CellStart.front(), 0);
  EXPECT_EQ(size_t(v.CellStart.back()), v.CellItems.size());
  for (int32_t z = 0; z < v.NZ; ++z)
    for (int32_t y = 0; y < v.NY; ++y)
      for (int32_t x = 0; x < v.NX; ++x) {
        TBBox cell = VoxelCellBox(mesh, x, y, z);
        std::vector<int32_t> expected;
        for (int32_t i = 0; i < int32_t(mesh.Polygons.size()); ++i) {
          const TPolygon& p = mesh.Polygons[i];
          if (TriBoxOverlap(cell, p.Vertices[0].Position, p.Vertices[1].Position,
                            p.Vertices[2].Position))
            expected.push_back(i);
        }
        ASSERT_EQ(CellList(mesh, x, y, z), expected) << "cell " << x << " " << y << " " << z;
      }
}

void ExpectFiniteFactors(const TMesh& mesh) {
  for (float f : {mesh.CellsPerUnit.X, mesh.CellsPerUnit.Y, mesh.CellsPerUnit.Z,
                  mesh.InvCellCount.X, mesh.InvCellCount.Y, mesh.InvCellCount.Z})
    EXPECT_TRUE(std::isfinite(f));
}

// Triangles spread through the box (0..4, 0..1, 0..2) from Halton points.
std::vector<TPolygon> ScatteredTriangles(int n) {
  std::vector<TPolygon> out;
  int k = 1;
  auto point = [&k]() {
    TVector p{4 * RadicalInverse(k, 2), RadicalInverse(k, 3), 2 * RadicalInverse(k, 5)};
    ++k;
    return p;
  };
  for (int i = 0; i < n; ++i) {
    TVector a = point();
    TVector b = VecAdd(a, VecScale(VecSub(point(), a), 0.3f));
    TVector c = VecAdd(a, VecScale(VecSub(point(), a), 0.2f));
    out.push_back(MakeTriangle(a, b, c));
  }
  return out;
}

}  // namespace

TEST(VoxelGrid, ResolutionFollowsThirtyCellsPerTriangle) {
  TMesh cube = MakeMesh(BoxTriangles({0, 0, 0}, {1, 1, 1}));
  BuildVoxelGrid(cube);
  EXPECT_EQ(cube.Voxel.NX, 8);
  EXPECT_EQ(cube.Voxel.NY, 8);
  EXPECT_EQ(cube.Voxel.NZ, 8);
  EXPECT_EQ(cube.Voxel.LastZ, 7);
  EXPECT_FLOAT_EQ(cube.CellsPerUnit.Y, 8.0f);
  EXPECT_FLOAT_EQ(cube.InvCellCount.Z, 0.125f);

  TMesh two = MakeMesh({MakeTriangle({0, 0, 0}, {4, 0, 0}, {0, 1, 0}),
                        MakeTriangle({0, 0, 2}, {4, 1, 2}, {0, 1, 2})});
  BuildVoxelGrid(two);
  EXPECT_EQ(two.Voxel.NX, 9);
  EXPECT_EQ(two.Voxel.NY, 3);
  EXPECT_EQ(two.Voxel.NZ, 5);
  EXPECT_FLOAT_EQ(two.Size.X, 4.0f);
  EXPECT_FLOAT_EQ(two.CellsPerUnit.Z, 2.5f);
  ExpectListsMatchBruteForce(two);
}

TEST(VoxelGrid, ListsEqualExactOverlapOverAllCells) {
  TMesh cube = MakeMesh(BoxTriangles({-1, 2, 0.5f}, {1, 3, 1.5f}));
  BuildVoxelGrid(cube);
  ExpectListsMatchBruteForce(cube);

  TMesh scattered = MakeMesh(ScatteredTriangles(60));
  BuildVoxelGrid(scattered);
  ExpectListsMatchBruteForce(scattered);
  // Every polygon box was stored for the tracer's cell test.
  const TPolygon& p = scattered.Polygons[7];
  EXPECT_EQ(p.Bounds.Min.X, std::min({p.Vertices[0].Position.X, p.Vertices[1].Position.X,
                                      p.Vertices[2].Position.X}));
}

TEST(VoxelGrid, TriangleInsideOneCellIsListedOnlyThere) {
  std::vector<TPolygon> polys = BoxTriangles({0, 0, 0}, {1, 1, 1});
  // Cells are 1/8 wide; this triangle lies inside cell (2, 5, 3).
  polys.push_back(
      MakeTriangle({0.26f, 0.64f, 0.39f}, {0.36f, 0.65f, 0.40f}, {0.30f, 0.72f, 0.47f}));
  TMesh mesh = MakeMesh(polys);
  BuildVoxelGrid(mesh);
  ASSERT_EQ(mesh.Voxel.NX, 8);
  int cells = 0;
  for (int32_t i : mesh.Voxel.CellItems) cells += i == 12;
  EXPECT_EQ(cells, 1);
  EXPECT_EQ(CellList(mesh, 2, 5, 3), std::vector<int32_t>{12});
}

TEST(VoxelGrid, TriangleOnCellBoundaryIsListedOnBothSides) {
  std::vector<TPolygon> polys = BoxTriangles({0, 0, 0}, {1, 1, 1});
  // x = 0.5 is the plane between cells 3 and 4.
  polys.push_back(MakeTriangle({0.5f, 0.3f, 0.3f}, {0.5f, 0.35f, 0.3f}, {0.5f, 0.3f, 0.35f}));
  TMesh mesh = MakeMesh(polys);
  BuildVoxelGrid(mesh);
  ASSERT_EQ(mesh.Voxel.NX, 8);
  EXPECT_EQ(CellList(mesh, 3, 2, 2), std::vector<int32_t>{12});
  EXPECT_EQ(CellList(mesh, 4, 2, 2), std::vector<int32_t>{12});
  ExpectListsMatchBruteForce(mesh);
}

TEST(VoxelGrid, EmptyMeshGetsOneEmptyCellAndAnEmptyBox) {
  TMesh mesh;
  BuildVoxelGrid(mesh);
  EXPECT_EQ(mesh.Voxel.NX * mesh.Voxel.NY * mesh.Voxel.NZ, 1);
  EXPECT_EQ(VoxelCell(mesh.Voxel, 0, 0, 0).Count, 0);
  EXPECT_GT(mesh.Bounds.Min.X, mesh.Bounds.Max.X);
  ExpectFiniteFactors(mesh);
}

TEST(VoxelGrid, FlatAndPointMeshesGetPositiveCellSizes) {
  // An untilted quad in the plane y = 1 and a placeholder polygon (one point).
  TMesh flat = MakeMesh({MakeTriangle({0, 1, 0}, {1, 1, 0}, {1, 1, 1}),
                         MakeTriangle({0, 1, 0}, {1, 1, 1}, {0, 1, 1})});
  TMesh point = MakeMesh({MakeTriangle({2, 3, 4}, {2, 3, 4}, {2, 3, 4})});
  for (TMesh* mesh : {&flat, &point}) {
    BuildVoxelGrid(*mesh);
    EXPECT_GT(mesh->Size.X, 0.0f);
    EXPECT_GT(mesh->Size.Y, 0.0f);
    EXPECT_GT(mesh->Size.Z, 0.0f);
    ExpectFiniteFactors(*mesh);
    ExpectListsMatchBruteForce(*mesh);
    EXPECT_FALSE(mesh->Voxel.CellItems.empty());
  }
  EXPECT_EQ(flat.Voxel.NY, 1);
  EXPECT_GT(flat.Voxel.NX, 8);
  EXPECT_LT(flat.Bounds.Min.Y, 1.0f);
  EXPECT_GT(flat.Bounds.Max.Y, 1.0f);
}

TEST(VoxelGrid, NeedleSceneStaysWithinTheCellCap) {
  // Two tiny triangles 1e6 apart: the formula would ask for about 1e8 cells.
  TMesh needle = MakeMesh({MakeTriangle({0, 0, 0}, {1, 0, 0}, {1, 1e-5f, 1e-5f}),
                           MakeTriangle({1e6f, 0, 0}, {1e6f, 1e-5f, 0}, {1e6f, 0, 1e-5f})});
  BuildVoxelGrid(needle);
  const TVoxel& v = needle.Voxel;
  EXPECT_LE(int64_t{v.NX} * v.NY * v.NZ, kMaxVoxelCells);
  EXPECT_EQ(v.CellStart.size(), size_t(v.NX) * v.NY * v.NZ + 1);
  ExpectFiniteFactors(needle);
}

// Six hundred large triangles stacked in one plane: at the rule's resolution
// (over a thousand cells a side) each would be tested against most of the
// plane's cells. The resolution is lowered until cells and candidates fit the
// budget, and the lists stay exact.
TEST(VoxelGrid, StackedLargeTrianglesStayWithinTheBudget) {
  std::vector<TPolygon> fan;
  for (int i = 0; i < 600; ++i)
    fan.push_back(MakeTriangle({-10, 0, -10}, {10, 0, 10}, {-10 + i / 30.0f, 0, 10}));
  TMesh mesh = MakeMesh(fan);
  BuildVoxelGrid(mesh);
  const TVoxel& v = mesh.Voxel;
  const int64_t budget = VoxelGridBudget(600);
  EXPECT_EQ(budget, kVoxelUnitsFloor);
  EXPECT_LE(VoxelGridUnits(mesh), budget);
  EXPECT_LE(int64_t(v.CellItems.size()) + int64_t(v.NX) * v.NY * v.NZ, budget);
  EXPECT_GT(v.NX, 8);
  EXPECT_EQ(v.NY, 1);
  ExpectListsMatchBruteForce(mesh);

  // The budget: per polygon, with a floor and a ceiling.
  EXPECT_EQ(VoxelGridBudget(1), kVoxelUnitsFloor);
  EXPECT_EQ(VoxelGridBudget(10000), 10000 * kVoxelUnitsPerPolygon);
  EXPECT_EQ(VoxelGridBudget(int64_t{1} << 30), kVoxelGridBudget);
}
