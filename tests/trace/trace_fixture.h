#pragma once
// Test scenes built in code, rays, and a brute-force reference for the
// nearest hit.

#include <utility>
#include <vector>

#include "scene/mesh_fixture.h"
#include "scene/voxel_grid.h"
#include "trace/embree_scene.h"
#include "trace/intersection.h"

// A triangle whose corner normals are its face normal.
inline TPolygon FlatTriangle(TVector a, TVector b, TVector c, int material = 0) {
  TPolygon p = MakeTriangle(a, b, c, material);
  for (TVertex& v : p.Vertices) v.Normal = p.FaceNormal;
  return p;
}

// The mesh with its materials, ready for queries as a loaded scene is, and
// with the reference grid as well.
inline TMesh GriddedMesh(std::vector<TPolygon> polygons, std::vector<TMaterial> materials) {
  TMesh mesh = MakeMesh(std::move(polygons));
  mesh.Materials = std::move(materials);
  mesh.MaterialCount = static_cast<int32_t>(mesh.Materials.size());
  BuildRayQueries(mesh);
  BuildVoxelGrid(mesh);
  return mesh;
}

// A large triangle over x, y in [-4, 8] that is slightly slanted, so that it
// has extent along every axis as tilted scenes do: z = z0 + 0.01 x + 0.005 y.
// It faces -z unless flipped; its corner texture coordinates are all uv.
inline TPolygon Slanted(float z0, int material, bool flipped = false, TVector uv = {0, 0, 0}) {
  auto at = [z0](float x, float y) { return VecSet(x, y, z0 + 0.01f * x + 0.005f * y); };
  TVector a = at(0, 0), b = at(-4, 8), c = at(8, -4);
  TPolygon p = flipped ? FlatTriangle(a, c, b, material) : FlatTriangle(a, b, c, material);
  for (TVertex& v : p.Vertices) v.TexCoord = uv;
  return p;
}

// The ray along +z through (0.2, 0.3) meets Slanted(z0) at this t from z = 0.
inline float SlantedT(float z0) {
  return z0 + 0.01f * 0.2f + 0.005f * 0.3f;
}

inline TRay MakeRay(TVector origin, TVector direction, int32_t ignore = -1, bool photon = false) {
  TRay ray{};
  ray.Origin = origin;
  ray.Direction = direction;
  ray.IgnorePolygon = ignore;
  ray.PhotonRay = photon;
  return ray;
}

struct TReferenceHit {
  bool Hit = false;
  float T = 1e30f;
  int32_t Polygon = -1;
};

// Every triangle tested with the same rules as a grid query: photon rays
// pass emitters, the ignored polygon is skipped, hits at t = 0 do not count,
// the lower index wins a tie.
inline TReferenceHit BruteForceHit(const TRay& ray, const TMesh& mesh) {
  TReferenceHit best;
  for (int32_t i = 0; i < mesh.PolygonCount; ++i) {
    uint8_t kind = mesh.Materials[mesh.Polygons[i].Material].Kind;
    if ((ray.PhotonRay && kind == mkEmitter) || i == ray.IgnorePolygon) continue;
    float t;
    TBarycentric bary;
    if (RayTriangle(ray, mesh.Polygons[i], kind, t, bary) && t > 0.0f && t < best.T)
      best = {true, t, i};
  }
  return best;
}

// The two ways of answering a query: the engine and the reference grid.
struct TSceneQuery {
  const char* Name;
  void (*Run)(const TRay&, const TMesh&, TIntersection&);
};
inline const TSceneQuery kSceneQueries[] = {{"Embree", IntersectScene},
                                            {"Grid", IntersectSceneGrid}};
