#pragma once
// One triangle of the mesh, and the barycentric interpolation of its corner
// attributes with the weights of a ray hit on it.

#include <cstdint>

#include "math/bbox.h"
#include "scene/vertex.h"

struct TPolygon {
  TVertex Vertices[3];
  TVector Edge1{};  // p1 - p0
  TVector Edge2{};  // p2 - p0
  TVector FaceNormal{};
  TVector FaceTangent{};
  TVector FaceBinormal{};
  TBBox Bounds{};  // filled by the grid build
  int32_t Material = 0;
};

// The weights of corners 1 and 2 at a point of the triangle.
struct TBarycentric {
  float U = 0.0f;
  float V = 0.0f;
};

// A0 + U (A1 - A0) + V (A2 - A0) of a corner attribute.
inline TVector InterpolateCorners(TBarycentric b, TVector a0, TVector a1, TVector a2) {
  return VecAdd(a0, VecAdd(VecScale(VecSub(a1, a0), b.U), VecScale(VecSub(a2, a0), b.V)));
}

inline TVector InterpolateNormal(const TPolygon& p, TBarycentric b) {
  return VecNormalize(
      InterpolateCorners(b, p.Vertices[0].Normal, p.Vertices[1].Normal, p.Vertices[2].Normal));
}
inline TVector InterpolateTangent(const TPolygon& p, TBarycentric b) {
  return VecNormalize(
      InterpolateCorners(b, p.Vertices[0].Tangent, p.Vertices[1].Tangent, p.Vertices[2].Tangent));
}
inline TVector InterpolateBinormal(const TPolygon& p, TBarycentric b) {
  return VecNormalize(InterpolateCorners(b, p.Vertices[0].Binormal, p.Vertices[1].Binormal,
                                         p.Vertices[2].Binormal));
}
inline TVector InterpolateTexCoord(const TPolygon& p, TBarycentric b) {
  return InterpolateCorners(b, p.Vertices[0].TexCoord, p.Vertices[1].TexCoord,
                            p.Vertices[2].TexCoord);
}
