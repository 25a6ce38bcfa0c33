#pragma once
// Scene records built in code: a closed unit box of inward-facing quads, an
// emitter quad, and the scene record made from them as loading makes it.

#include <utility>
#include <vector>

#include "render/scene.h"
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

// A scene as loading makes it: tilted, ready for ray queries, with its light
// table.
inline TScene MakeScene(std::vector<TPolygon> polygons, std::vector<TMaterial> materials) {
  TScene scene;
  InitScene({0, 0, 0}, 10, scene);
  TMesh& mesh = scene.Mesh;
  mesh = MakeMesh(std::move(polygons));
  mesh.Materials = std::move(materials);
  mesh.MaterialCount = static_cast<int32_t>(mesh.Materials.size());
  SetupLights(mesh);
  TiltMesh(mesh);
  BuildRayQueries(mesh);
  return scene;
}
