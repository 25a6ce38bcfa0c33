#pragma once
// Scene records built in code: a closed unit box of inward-facing quads, an
// emitter quad, and the light table the mesh builder would set up.

#include <cmath>
#include <utility>
#include <vector>

#include "scene/scene.h"
#include "trace/trace_fixture.h"

// Two triangles a, a + u, a + u + v, a + v facing u x v.
inline void AddQuad(std::vector<TPolygon>& out, TVector a, TVector u, TVector v, int material) {
  TVector b = VecAdd(a, u), c = VecAdd(b, v), d = VecAdd(a, v);
  out.push_back(FlatTriangle(a, b, c, material));
  out.push_back(FlatTriangle(a, c, d, material));
}

// The six sides of [0, 1]^3 facing inwards: floor, ceiling, x = 0, x = 1,
// z = 0, z = 1, with the materials given in that order.
inline void AddRoom(std::vector<TPolygon>& out, const int (&material)[6]) {
  const TVector x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  AddQuad(out, {0, 0, 0}, z, x, material[0]);
  AddQuad(out, {0, 1, 0}, x, z, material[1]);
  AddQuad(out, {0, 0, 0}, y, z, material[2]);
  AddQuad(out, {1, 0, 0}, z, y, material[3]);
  AddQuad(out, {0, 0, 0}, x, y, material[4]);
  AddQuad(out, {0, 0, 1}, y, x, material[5]);
}

// Emitters in ascending order, their cumulative area fractions, and per
// material Emission * 256 * emitting area.
inline void SetLightTable(TMesh& mesh) {
  int32_t n = mesh.PolygonCount;
  mesh.LightPolygons.assign(n, 0);
  mesh.LightCdf.assign(n, 0.0f);
  mesh.LightPower.assign(mesh.Materials.size(), TRGB{0, 0, 0});
  mesh.LightCount = 0;
  std::vector<float> area;
  std::vector<float> byMaterial(mesh.Materials.size(), 0.0f);
  float total = 0.0f;
  for (int32_t j = 0; j < n; ++j) {
    const TPolygon& p = mesh.Polygons[j];
    if (mesh.Materials[p.Material].Kind != mkEmitter) continue;
    float a = VecLength(VecCross(p.Edge1, p.Edge2)) / 2.0f;
    mesh.LightPolygons[mesh.LightCount++] = j;
    area.push_back(a);
    byMaterial[p.Material] += a;
    total += a;
  }
  float sum = 0.0f;
  for (int32_t i = 0; i < mesh.LightCount; ++i) mesh.LightCdf[i] = (sum += area[i]) / total;
  for (size_t k = 0; k < mesh.Materials.size(); ++k) {
    mesh.LightPower[k] = RGBScale(mesh.Materials[k].Emission, byMaterial[k] * 256.0f);
  }
}

// The loader's tilt of 0.001 degrees about X, then Y, then Z, applied to the
// corner positions only. Without it, walls lying exactly on the faces of the
// mesh box are met at the grid's far boundary, where rounding can lose them.
inline void Tilt(std::vector<TPolygon>& polygons) {
  const float c = std::cos(1.745328888888889e-05f), s = std::sin(1.745328888888889e-05f);
  for (TPolygon& p : polygons) {
    for (TVertex& v : p.Vertices) {
      TVector& q = v.Position;
      q = {q.X, c * q.Y - s * q.Z, s * q.Y + c * q.Z};
      q = {c * q.X + s * q.Z, q.Y, -s * q.X + c * q.Z};
      q = {c * q.X - s * q.Y, s * q.X + c * q.Y, q.Z};
    }
  }
}

// A scene as loading makes it: tilted, gridded, with its light table.
inline TScene MakeScene(std::vector<TPolygon> polygons, std::vector<TMaterial> materials) {
  TScene scene;
  InitScene({0, 0, 0}, 10, scene);
  Tilt(polygons);
  scene.Mesh = GriddedMesh(std::move(polygons), std::move(materials));
  SetLightTable(scene.Mesh);
  return scene;
}
