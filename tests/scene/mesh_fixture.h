#pragma once
// Builds test meshes in code: triangles with their corners, edges and face
// normal filled in as the mesh builder would.

#include <vector>

#include "scene/mesh.h"

inline TPolygon MakeTriangle(TVector a, TVector b, TVector c, int material = 0) {
  TPolygon p;
  p.Vertices[0].Position = a;
  p.Vertices[1].Position = b;
  p.Vertices[2].Position = c;
  p.Edge1 = VecSub(b, a);
  p.Edge2 = VecSub(c, a);
  p.FaceNormal = VecNormalize(VecCross(p.Edge1, p.Edge2));
  p.Material = material;
  return p;
}

inline TMesh MakeMesh(std::vector<TPolygon> polygons) {
  TMesh mesh;
  mesh.Polygons = std::move(polygons);
  mesh.PolygonCount = static_cast<int32_t>(mesh.Polygons.size());
  return mesh;
}

// The 12 triangles of the axis-aligned box [lo, hi], outward facing.
inline std::vector<TPolygon> BoxTriangles(TVector lo, TVector hi) {
  auto corner = [&](int i) {
    return VecSet(i & 1 ? hi.X : lo.X, i & 2 ? hi.Y : lo.Y, i & 4 ? hi.Z : lo.Z);
  };
  // Each side as a quad of corner indices, counter-clockwise seen from outside.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<TPolygon> out;
  for (const auto& q : quads) {
    out.push_back(MakeTriangle(corner(q[0]), corner(q[1]), corner(q[2])));
    out.push_back(MakeTriangle(corner(q[0]), corner(q[2]), corner(q[3])));
  }
  return out;
}
